// Reading the share service's answer.
#include "share/uploadresponse.h"

#include <gtest/gtest.h>

#include "support/recordingsink.h"

namespace {

// A fixed current time in seconds passed to fromString(). In these tests it shows up only as the
// expiry of a body that is not an object.
constexpr quint64 kNow = 1765000000;

// Each member fills its own field, with "Logo" going to logoUrl. The numeric members come back as
// unsigned values.
TEST(UploadResponseTest, AnObjectFillsEveryField)
{
    const UploadResponse response = UploadResponse::fromString(
        QStringLiteral(R"({"DownloadUrl":"https://s.example/d/1","Logo":"https://s.example/l.png",)"
                       R"("SecurityCode":"8K2Q","FileName":"讲稿.pdf","FileSize":2048,"Expired":1765172800})"),
        kNow);
    EXPECT_EQ(response.downloadUrl, QStringLiteral("https://s.example/d/1"));
    EXPECT_EQ(response.logoUrl, QStringLiteral("https://s.example/l.png"));
    EXPECT_EQ(response.securityCode, QStringLiteral("8K2Q"));
    EXPECT_EQ(response.fileName, QStringLiteral("讲稿.pdf"));
    EXPECT_EQ(response.fileSize, 2048u);
    EXPECT_EQ(response.expired, 1765172800u);
}

TEST(UploadResponseTest, MissingMembersAreEmptyAndAMissingExpiryNeverExpires)
{
    RecordingSink log;
    // An object holding only DownloadUrl leaves the other fields empty or zero. Its expiry stays 0
    // rather than becoming the current time, and nothing is logged.
    const UploadResponse response = UploadResponse::fromString(QStringLiteral(R"({"DownloadUrl":"https://s.example/d/2"})"), kNow);
    EXPECT_EQ(response.downloadUrl, QStringLiteral("https://s.example/d/2"));
    EXPECT_TRUE(response.logoUrl.isEmpty());
    EXPECT_TRUE(response.securityCode.isEmpty());
    EXPECT_EQ(response.fileSize, 0u);
    EXPECT_EQ(response.expired, 0u);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(UploadResponseTest, AnythingButAnObjectIsLoggedAndKeepsOnlyTheTime)
{
    // A JSON array, a bare string, HTML and an empty body each log exactly one line: the fixed
    // prefix followed by the body. Each gives an empty result whose expiry is the passed time.
    for (const QString& body : {QStringLiteral(R"(["https://s.example/d/3"])"), QStringLiteral("\"text\""),
                                QStringLiteral("<html>busy</html>"), QString()}) {
        RecordingSink log;
        const UploadResponse response = UploadResponse::fromString(body, kNow);
        EXPECT_TRUE(response.downloadUrl.isEmpty()) << body.toStdString();
        EXPECT_EQ(response.expired, kNow);
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("节点状态内容错误: ") + body});
    }
}

TEST(UploadResponseTest, MembersOfTheWrongTypeReadAsEmpty)
{
    // Members of the wrong JSON type read as empty: a number where a string belongs, null, a
    // negative size, or an array. An expiry written as a numeric string still parses.
    const UploadResponse response = UploadResponse::fromString(
        QStringLiteral(R"({"DownloadUrl":17,"Logo":null,"FileSize":-4,"Expired":"1765172800","SecurityCode":["x"]})"),
        kNow);
    EXPECT_TRUE(response.downloadUrl.isEmpty());
    EXPECT_TRUE(response.logoUrl.isEmpty());
    EXPECT_TRUE(response.securityCode.isEmpty());
    EXPECT_EQ(response.fileSize, 0u);
    EXPECT_EQ(response.expired, 1765172800u) << "a number in a string still counts";
    // A size of 1e12 does not fit in 32 bits, so it saturates to 0xFFFFFFFF instead of wrapping.
    EXPECT_EQ(UploadResponse::fromString(QStringLiteral(R"({"FileSize":1e12})"), kNow).fileSize, 0xFFFFFFFFu);
}

} // namespace
