#pragma once

#include <QImage>
#include <QStringList>

// Every QR code that zbar finds in the image, as UTF-8 text.
QStringList decodeQrCodes(const QImage& image);
