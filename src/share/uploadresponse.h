#pragma once

#include <QString>
#include <QtGlobal>

// What the share service answers for a shared file: where the audience
// downloads it, the logo to put in the middle of its QR code, the security
// code, the file's name and size, and when the share expires.
struct UploadResponse {
    QString downloadUrl;
    QString logoUrl;
    QString securityCode;
    QString fileName;
    quint32 fileSize = 0;
    quint64 expired = 0; // seconds since the Unix epoch; 0 never expires

    // Reads the service's JSON answer. `expired` starts at `now`; an object
    // overwrites every field (a missing member leaves a string empty and a
    // number 0), anything else is logged and keeps only that time.
    static UploadResponse fromString(const QString& body, quint64 now);
};
