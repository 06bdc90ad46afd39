/*
 * Finds every QR code in a QImage with zbar. The image is converted to 8-bit grayscale and copied
 * row by row into a tightly packed buffer. That buffer goes to a scanner limited to QR codes, and
 * each found symbol's bytes come back as UTF-8 text.
 */
#include "qrdecode.h"

#include <zbar.h>

using namespace zbar;

QStringList decodeQrCodes(const QImage& image)
{
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants rows without padding.
    QByteArray pixels;
    pixels.reserve(gray.width() * gray.height());
    // Copying only width bytes from each constScanLine drops the alignment bytes QImage may add at
    // the end of every row.
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());

    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // All symbologies are switched off first and then only QR is enabled. Binary mode makes zbar
    // return the payload bytes unconverted, so they are decoded as UTF-8 below.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t* z = zbar_image_create();
    zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(z, static_cast<unsigned>(gray.width()), static_cast<unsigned>(gray.height()));
    // The null cleanup handler leaves the buffer owned by pixels, which outlives the scan.
    zbar_image_set_data(z, pixels.constData(), static_cast<unsigned long>(pixels.size()), nullptr);
    QStringList found;
    // zbar_scan_image returns the number of symbols found, so zero or a negative error leaves the
    // list empty.
    if (zbar_scan_image(scanner, z) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(z); s; s = zbar_symbol_next(s))
            found.append(QString::fromUtf8(zbar_symbol_get_data(s), static_cast<qsizetype>(zbar_symbol_get_data_length(s))));
    }
    zbar_image_destroy(z);
    zbar_image_scanner_destroy(scanner);
    return found;
}
