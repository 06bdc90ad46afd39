#pragma once

#include <QString>
#include <QtGlobal>

// What the share service answers for a shared file: where the audience
// downloads it, the logo to put in the middle of its QR code, the security
// code, the file's name and size, and when the share expires.
struct UploadResponse {
    QString url;
    QString logo;
    QString securityCode;
    QString fileName;
    qint64 fileSize = 0;
    qint64 expired = 0; // seconds since the Unix epoch
};
