/*
 * Turns the receiver's product type, and for unlisted types its firmware, into the model name
 * shown to the user.
 */
#include "config/receivermodel.h"

QString ReceiverModel::name() const
{
    const std::uint8_t type = productType();
    // Types 0 to 9 become KX10 to KX19; for example, type 2 gives "KX12".
    if (type <= 9)
        return QStringLiteral("KX%1").arg(type + 10);
    switch (type) {
    case 0xA3: return QStringLiteral("KX50");
    case 0xA4: return QStringLiteral("LM20");
    case 0xA5: return QStringLiteral("LM21");
    case 0xA8: return QStringLiteral("VT70");
    default: break;
    }
    // Any other type shows its decimal number; for example, type 200 with firmware 0x40 or later
    // gives "PN200VX".
    QString model = QStringLiteral("PN%1").arg(type);
    if (firmware() >= 0x40)
        model += QStringLiteral("VX");
    return model;
}
