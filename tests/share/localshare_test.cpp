// The local share's server on 127.0.0.1, asked by raw sockets so that every
// byte of a request is the test's own.
#include "share/localshare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/fakeclock.h"
#include "support/recordingsink.h"
#include "support/wait.h"

namespace {

// Status stays 0 when nothing parseable came back, for example a refused connection or one closed
// before a blank line ended the headers. Tests compare status with 0 to check that the server did
// not answer.
struct Answer {
    int status = 0; // 0: no answer
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Splits the reply at the first blank line. The status comes from the second word of the status
// line, and header names are lower-cased; a repeated header keeps its last value. The body is
// everything after the blank line and is not checked against Content-Length. For example,
// "HTTP/1.1 206 Partial Content" gives status 206.
Answer parse(const QByteArray& raw)
{
    Answer answer;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    // A reply that has no blank line, or that does not start with "HTTP/1.", gives an Answer with
    // status 0 and no headers.
    if (end < 0 || !raw.startsWith("HTTP/1."))
        return answer;
    const QList<QByteArray> lines = raw.first(end).split('\n');
    // value(1) is empty when the status line has one word, and toInt of empty is 0, so a malformed
    // status line reads as no answer.
    answer.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines are split on '\n' only, so each keeps a trailing '\r', which trimmed() removes. A
        // colon at position 0 means no name, so the line is skipped.
        if (colon > 0)
            answer.headers[lines[i].first(colon).trimmed().toLower()] = lines[i].sliced(colon + 1).trimmed();
    }
    // end + 4 skips the "\r\n\r\n" itself.
    answer.body = raw.sliced(end + 4);
    return answer;
}

// One request on a connection of its own (from the address given), read
// until the server closes it.
Answer ask(quint16 port, const QByteArray& request, int timeoutMs = 5000,
           const QHostAddress& from = QHostAddress::LocalHost)
{
    // Reads until the server closes the connection or the deadline passes. It relies on request()
    // sending "Connection: close"; a reply on a connection the server keeps open comes back only
    // after the full timeout.
    QTcpSocket socket;
    socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A connection that cannot be made gives an empty Answer, with status 0.
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray raw;
    QDeadlineTimer deadline(timeoutMs);
    // waitForReadyRead(50) keeps each round short, so a close is noticed within about 50 ms.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(50);
        raw += socket.readAll();
    }
    // Bytes that arrived together with the close are taken here, after the loop has seen the
    // disconnected state.
    raw += socket.readAll();
    return parse(raw);
}

QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& headers = {},
                   const QByteArray& body = {})
{
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
    // A POST always gets Content-Type and Content-Length, even with an empty body (Content-Length:
    // 0), so the server never waits for a body that is not coming.
    if (!body.isEmpty() || method == "POST")
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// Requests one after another on one connection, as a video player that
// seeks does; a new connection only when the server closed the last one.
class KeepAliveClient {
public:
    // Sends no "Connection: close", so the server decides when a connection ends. connections_
    // counts how many connections were opened.
    explicit KeepAliveClient(quint16 port) : port_(port) {}

    // The answer is framed by Content-Length, not by the server closing. Any bytes beyond one
    // answer stay in buffer_ for the next call.
    Answer ask(const QByteArray& request)
    {
        // Two attempts at most: the second covers a connection the server closed after the last
        // answer. A fresh connection starts with an empty buffer and adds one to connections_.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
                socket_ = std::make_unique<QTcpSocket>();
                socket_->connectToHost(QHostAddress::LocalHost, port_);
                if (!socket_->waitForConnected(2000))
                    return {};
                ++connections_;
                buffer_.clear();
            }
            socket_->write(request);
            QDeadlineTimer deadline(3000);
            while (!deadline.hasExpired()) {
                // The answer is handled only once the whole header block is in the buffer.
                const qsizetype end = buffer_.indexOf("\r\n\r\n");
                if (end >= 0) {
                    Answer answer = parse(buffer_.first(end + 4));
                    // A HEAD answer carries the file's Content-Length but no body, so 0 bytes are
                    // taken after its headers.
                    const qsizetype length =
                        request.startsWith("HEAD") ? 0 : answer.headers.value("content-length").toLongLong();
                    // For example, with the headers ending at offset 200 (end + 4 = 204) and
                    // Content-Length 4096, the loop waits for 4300 buffered bytes. It then takes
                    // bytes 204 to 4299 and removes them from the buffer.
                    if (buffer_.size() >= end + 4 + length) {
                        answer.body = buffer_.sliced(end + 4, length);
                        buffer_.remove(0, end + 4 + length);
                        // After "Connection: close", the next ask opens and counts a new
                        // connection. The seeking test expects 2 connections for 150 requests
                        // because of this.
                        if (answer.headers.value("connection").toLower() == "close")
                            socket_.reset();
                        return answer;
                    }
                }
                // Once the socket is closed and nothing is left to read, no more bytes can come,
                // so waiting longer would only run out the deadline.
                if (socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
                    break;
                socket_->waitForReadyRead(20);
                buffer_ += socket_->readAll();
            }
            // Reached on a timeout as well as on a close without an answer.
            socket_.reset(); // closed without an answer: once more on a new connection
        }
        return {};
    }
    int connections() const { return connections_; }

private:
    quint16 port_;
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
    int connections_ = 0;
};

// A phone on a slow network: a small receive buffer, read only when the
// test says, so that what the server sends backs up in the kernel.
class SlowReader {
public:
    // Uses a raw POSIX socket so that SO_RCVBUF is set before connecting and the receive window
    // stays small. MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. connected_ is true only
    // if the connect succeeded and one send wrote the whole request.
    SlowReader(quint16 port, const QByteArray& request)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // 64 KiB is a request to the kernel, which may adjust the size it applies.
        const int buffer = 64 * 1024;
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                     ::send(socket_, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) ==
                         request.size();
    }
    ~SlowReader() { ::close(socket_); }

    bool connected() const { return connected_; }
    // What the kernel holds for the client, unread.
    int queued() const
    {
        // FIONREAD reports the bytes waiting in the receive queue. If the ioctl fails, 0 is
        // returned.
        int bytes = 0;
        ::ioctl(socket_, FIONREAD, &bytes);
        return bytes;
    }
    // Reads until `atLeast` bytes came in all, the connection ended or the
    // time is up, the event loop turning meanwhile; what this call read.
    qint64 read(qint64 atLeast, int timeoutMs)
    {
        // `atLeast` counts all bytes received so far, not only those of this call. The return
        // value is the difference from `before`.
        const qint64 before = received_.size();
        QDeadlineTimer deadline(timeoutMs);
        char buffer[65536];
        while (!ended_ && received_.size() < atLeast && !deadline.hasExpired()) {
            pollfd ready{socket_, POLLIN, 0};
            // A 10 ms poll keeps the loop turning. recv returning 0 (orderly close) or a negative
            // value (error) both mark the connection as ended.
            if (::poll(&ready, 1, 10) > 0) {
                const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
                if (n <= 0)
                    ended_ = true;
                else
                    received_.append(buffer, n);
            }
            // The event loop is turned on each round, so the share object in this process can
            // handle its sockets and timers while the test reads.
            QCoreApplication::processEvents();
        }
        return received_.size() - before;
    }
    QByteArray body() const
    {
        // Empty until the whole header block has arrived. The body is taken as sent, with no
        // decoding.
        const qsizetype end = received_.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received_.sliced(end + 4);
    }
    bool ended() const { return ended_; }

private:
    int socket_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    QByteArray received_;
};

// True only when the connection is refused outright. A timeout or a successful connection both
// give false, so the result means that nothing was listening.
bool refused(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(2000);
    return socket.error() == QAbstractSocket::ConnectionRefusedError;
}

class LocalShareTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // 1 << 20 is 1048576 bytes, the size the range and log tests expect. Random bytes make it
        // very unlikely that a partial or wrong body matches by chance.
        content_.resize(1 << 20);
        for (qsizetype i = 0; i < content_.size(); ++i)
            content_[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        // The non-ASCII name with a space exercises percent-encoding in the address and in
        // Content-Disposition.
        path_ = dir_.filePath(QStringLiteral("报告 v2.pdf"));
        write(path_, content_);
        options_.address = QHostAddress::LocalHost;
        options_.snapshotFolder = snapshots();
    }

    // The share is pointed at this folder, and this code does not create it. The copy test creates
    // it, changes its mode and checks it.
    QString snapshots() const { return dir_.filePath(QStringLiteral("cache/share")); }

    // A file large enough to be copied on a thread of its own, and for what
    // is sent of it to back up in the kernel; every 4-byte word its offset,
    // plus `salt`.
    QString largeFile(quint32 salt)
    {
        // 16 << 20 is 16 MiB. Each 4-byte word holds its offset plus `salt`, stored with memcpy in
        // host byte order. With salt 3, bytes 0–3 hold 3 and bytes 4–7 hold 7, so any shifted or
        // mixed-up slice fails to compare.
        QByteArray content(16 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); i += 4) {
            const quint32 word = static_cast<quint32>(i) + salt;
            std::memcpy(content.data() + i, &word, 4);
        }
        const QString path = dir_.filePath(QStringLiteral("talk.mp4"));
        QFile file(path);
        // On a failed open or a short write, an empty path is returned and large_ is left
        // unchanged.
        if (!file.open(QIODevice::ReadWrite) || file.write(content) != content.size())
            return {};
        large_ = content;
        return path;
    }

    // Allows up to 30 s for isOn, because a large file goes through a preparing phase before the
    // share is on (see the copy test).
    bool startLarge(quint32 salt)
    {
        const QString path = largeFile(salt);
        return !path.isEmpty() && share_.start(path, {}, options_) &&
               waitUntil([&] { return share_.isOn(); }, 30000);
    }

    // An ASSERT in a void helper returns only from the helper. A failure here is recorded, but the
    // calling test keeps running.
    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    // The encoded path of the share's address, such as "/s/<token>/<name>". Splitting it on '/'
    // gives "", "s", the token and the name, which is why tests take value(2) as the token.
    QByteArray filePath() const { return share_.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority); }
    quint16 port() const { return static_cast<quint16>(share_.address().port()); }

    // Members are built in this order and torn down in reverse. share_ comes after clock_, which
    // it is given, and log_ outlives both.
    RecordingSink log_;
    QTemporaryDir dir_;
    QByteArray content_;
    QString path_;
    FakeClock clock_{localTime(2026, 12, 1, 9, 0)};
    LocalShareOptions options_;
    QByteArray large_;
    LocalShare share_{clock_};
};

// Besides the body, checks the address form, the headers, the downloadFinished signal, and the log
// lines of start, finish and stop.
TEST_F(LocalShareTest, TheFileDownloadsWhole)
{
    ASSERT_TRUE(share_.start(path_, {}, options_)) << share_.error().toStdString();
    QSignalSpy finished(&share_, &LocalShare::downloadFinished);
    const QUrl address = share_.address();
    EXPECT_EQ(address.scheme(), "http");
    EXPECT_EQ(address.host(), "127.0.0.1");
    EXPECT_TRUE(filePath().startsWith("/s/"));
    // The file name appears as percent-encoded UTF-8, with the space as %20.
    EXPECT_TRUE(filePath().endsWith("/%E6%8A%A5%E5%91%8A%20v2.pdf")) << filePath().constData();
    // Index 2 of the split path is the token, because the path starts with '/'.
    const QByteArray token = filePath().split('/').value(2);
    EXPECT_EQ(token.size(), 32);

    const Answer answer = ask(port(), request("GET", filePath()));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == content_) << answer.body.size();
    EXPECT_EQ(answer.headers.value("content-type"), "application/pdf");
    // The plain filename has each of the two non-ASCII characters replaced by '_'. filename*
    // carries the exact name, percent-encoded.
    EXPECT_EQ(answer.headers.value("content-disposition"),
              "attachment; filename=\"__ v2.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20v2.pdf");
    EXPECT_EQ(answer.headers.value("accept-ranges"), "bytes");

    // The download is counted asynchronously after the answer has been sent, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return share_.finishedDownloads() == 1; }));
    ASSERT_EQ(finished.size(), 1);
    // The signal carries the client's address and the number of bytes sent.
    EXPECT_EQ(finished[0][0].toString(), "127.0.0.1");
    EXPECT_EQ(finished[0][1].toLongLong(), content_.size());

    // A HEAD has the length and no body, and is no download.
    const Answer head = ask(port(), request("HEAD", filePath()));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.value("content-length"), QByteArray::number(content_.size()));
    EXPECT_TRUE(head.body.isEmpty());

    share_.stop();
    const QString origin = QStringLiteral("http://127.0.0.1:%1/").arg(address.port());
    EXPECT_EQ(log_.lines(), QStringList({QStringLiteral("本机共享开始: 报告 v2.pdf %1").arg(origin),
                                         QStringLiteral("本机共享下载完成: 127.0.0.1，1048576字节"),
                                         QStringLiteral("本机共享结束: 用户停止")}));
    // The token must never appear in the log: the address alone gives access to the file.
    EXPECT_FALSE(log_.lines().join('\n').contains(QString::fromLatin1(token)));
    EXPECT_EQ(share_.finishedDownloads(), 1);
}

TEST_F(LocalShareTest, ARangeIsAnsweredWithItsPart)
{
    ASSERT_TRUE(share_.start(path_, {}, options_));
    QSignalSpy finished(&share_, &LocalShare::downloadFinished);
    // Ranges are inclusive, so bytes 1000–1999 are 1000 bytes.
    const Answer middle = ask(port(), request("GET", filePath(), "Range: bytes=1000-1999\r\n"));
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(middle.headers.value("content-range"), "bytes 1000-1999/1048576");
    EXPECT_TRUE(middle.body == content_.sliced(1000, 1000));

    // A look at the end (players and download managers take one) is no
    // download; the whole file is.
    const Answer tail = ask(port(), request("GET", filePath(), "Range: bytes=1048000-\r\n"));
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.headers.value("content-range"), "bytes 1048000-1048575/1048576");
    EXPECT_TRUE(tail.body == content_.sliced(1048000));
    // "-1" is a suffix range for the last byte, and "0-" covers the whole file. Only the "0-"
    // range adds up to a finished download.
    EXPECT_EQ(ask(port(), request("GET", filePath(), "Range: bytes=-1\r\n")).status, 206);
    EXPECT_EQ(ask(port(), request("GET", filePath(), "Range: bytes=0-\r\n")).status, 206);

    const Answer outside = ask(port(), request("GET", filePath(), "Range: bytes=1048576-\r\n"));
    EXPECT_EQ(outside.status, 416);
    EXPECT_EQ(outside.headers.value("content-range"), "bytes */1048576");
    EXPECT_TRUE(outside.body.isEmpty());

    // Only one download is counted, the full-length "0-" range. The 100 ms wait gives a second
    // signal time to show up if one were sent.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][1].toLongLong(), 1048576);
    QTest::qWait(100);
    EXPECT_EQ(share_.finishedDownloads(), 1);
}

TEST_F(LocalShareTest, ARangeOfAnotherVersionOfTheFileGetsTheWholeFile)
{
    ASSERT_TRUE(share_.start(path_, {}, options_));
    const QByteArray tag = ask(port(), request("HEAD", filePath())).headers.value("etag");
    // Another tag, the file's as a weak one, a date: what the client holds
    // is another version's, and the whole file comes instead of the range.
    for (const QByteArray& other : {QByteArray("\"0123\""), QByteArray("Tue, 01 Dec 2026 09:00:00 GMT"), "W/" + tag}) {
        // Each If-Range value that is not the file's strong tag makes the server ignore Range: it
        // answers 200 with the whole file and no Content-Range.
        const Answer whole =
            ask(port(), request("GET", filePath(), "Range: bytes=10-19\r\nIf-Range: " + other + "\r\n"));
        EXPECT_EQ(whole.status, 200) << other.constData();
        EXPECT_TRUE(whole.body == content_) << other.constData();
        EXPECT_FALSE(whole.headers.contains("content-range")) << other.constData();
    }
    // The file's own tag keeps the range.
    ASSERT_TRUE(tag.startsWith('"') && tag.size() > 2) << tag.constData();
    // The exact tag keeps the range: bytes 10–19 come back as 206.
    const Answer same = ask(port(), request("GET", filePath(), "Range: bytes=10-19\r\nIf-Range: " + tag + "\r\n"));
    EXPECT_EQ(same.status, 206);
    EXPECT_TRUE(same.body == content_.sliced(10, 10));
}

TEST_F(LocalShareTest, ASeekingPlayerIsServedOnOneConnectionAtATime)
{
    // The server is allowed 100 requests per connection, and 150 requests are sent.
    options_.maxRequestsPerConnection = 100;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    KeepAliveClient player(port());
    int served = 0;
    // Offsets step by 7919 modulo (1048576 − 4096), so every 4096-byte range stays inside the
    // file. For example, i = 1 asks for bytes 7919–12014.
    for (int i = 0; i < 150; ++i) {
        const qint64 first = (i * 7919) % (content_.size() - 4096);
        const Answer answer = player.ask("GET " + filePath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                                         QByteArray::number(first) + '-' + QByteArray::number(first + 4095) +
                                         "\r\n\r\n");
        if (answer.status == 206 && answer.body == content_.sliced(first, 4096))
            ++served;
    }
    // The first connection ends after its 100th answer and the second serves the remaining 50, so
    // exactly 2 connections are opened.
    EXPECT_EQ(served, 150);
    // Within the new connections a client may open in a minute (60), and
    // each connection ends after its hundredth request.
    EXPECT_EQ(player.connections(), 2);
}

TEST_F(LocalShareTest, SlowRequestsDoNotHoldTheShare)
{
    // Sixteen connections fill the limit. The header deadline is 1 s.
    options_.maxConnections = 16;
    options_.requestHeadersMs = 1000;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    // Four devices at their four connections each, every one a request
    // that never ends, a byte at a time.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int device = 2; device <= 5; ++device) {
        for (int i = 0; i < 4; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            slow.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(device)));
            slow.back()->connectToHost(QHostAddress::LocalHost, port());
            if (slow.back()->waitForConnected(2000))
                slow.back()->write("GET /s/");
        }
    }
    // Gives the server time to accept the 16 connections before the next client arrives.
    QTest::qWait(300);
    // Another device is served at once.
    const Answer other = ask(port(), request("GET", filePath()), 3000, QHostAddress(QStringLiteral("127.0.0.6")));
    EXPECT_EQ(other.status, 200);
    EXPECT_TRUE(other.body == content_);
    // And every slow request is cut at its deadline, though its bytes go on.
    QElapsedTimer timer;
    timer.start();
    auto open = [&] {
        return std::count_if(slow.begin(), slow.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    };
    // A byte every 200 ms for up to 5 s. The 1 s deadline has to count from the start of the
    // request, not from the last byte, for all of them to close.
    while (open() > 0 && timer.elapsed() < 5000) {
        for (const auto& socket : slow)
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("x");
        QTest::qWait(200);
    }
    EXPECT_EQ(open(), 0);
    const Answer again = ask(port(), request("GET", filePath()), 3000, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(again.status, 200);
}

TEST_F(LocalShareTest, AWriteIntoTheFileNeverReachesADownloadUnderWay)
{
    // Salt 0 makes every word its own offset.
    ASSERT_TRUE(startLarge(0));
    const QByteArray shared = large_;
    SlowReader phone(port(), request("GET", filePath()));
    ASSERT_TRUE(phone.connected());
    // The first 64 KiB arrive before the file is changed, so the download is already under way.
    phone.read(64 * 1024, 3000);
    // Rewritten in place, the same size, while the phone downloads.
    {
        // Every byte is inverted, so a single byte of the new content shows up in the comparison.
        QByteArray rewritten = shared;
        for (qsizetype i = 0; i < rewritten.size(); ++i)
            rewritten[i] = static_cast<char>(~rewritten[i]);
        QFile file(share_.path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(rewritten), rewritten.size());
    }
    // size + 4096 leaves room for the headers. The read stops earlier if the connection ends.
    phone.read(shared.size() + 4096, 10000);
    const QByteArray body = phone.body();
    ASSERT_FALSE(body.isEmpty());
    // The body may be cut short, so only its length is compared against the original content.
    EXPECT_TRUE(body == shared.first(body.size())) << body.size() << " bytes, not all the file's as it was shared";
}

TEST_F(LocalShareTest, StoppingCutsTheDownloadsUnderWay)
{
    // Salt 7 gives content that differs from the other large-file tests.
    ASSERT_TRUE(startLarge(7));
    SlowReader phone(port(), request("GET", filePath()));
    ASSERT_TRUE(phone.connected());
    // One byte read means the answer has started.
    phone.read(1, 3000);
    // The server keeps sending while the reader holds back, so the kernel buffers fill.
    QTest::qWait(300); // what the server sends backs up
    // queued is measured just before stop. The test expects no more than this to arrive
    // afterwards.
    const int queued = phone.queued();
    share_.stop();
    // Only what had reached the phone before the stop is there to read.
    const qint64 after = phone.read(large_.size() + 4096, 3000);
    // What arrives after the stop may not exceed what was already waiting in the receive queue.
    EXPECT_LE(after, queued);
    EXPECT_TRUE(phone.ended());
    EXPECT_LT(phone.body().size(), large_.size());
}

TEST_F(LocalShareTest, ALargeFileIsCopiedFirstAndTheCopyLeavesNothingBehind)
{
    // The folder is made mode 0755 and a stale file is placed in it. The share is expected to
    // tighten the mode to 0700 and leave the folder empty.
    QDir().mkpath(snapshots());
    ::chmod(QFile::encodeName(snapshots()).constData(), 0755);
    // Stands for a copy left behind by an earlier run that crashed.
    write(snapshots() + QStringLiteral("/snapshot-0123"), "left by a crash");
    QSignalSpy started(&share_, &LocalShare::started);
    QSignalSpy preparing(&share_, &LocalShare::preparing);
    const QString path = largeFile(3);
    ASSERT_TRUE(share_.start(path, {}, options_)) << share_.error().toStdString();
    // start() returns before the copy is done: the share is preparing, not yet on, and has no
    // address.
    EXPECT_TRUE(share_.isPreparing());
    EXPECT_FALSE(share_.isOn());
    EXPECT_TRUE(share_.address().isEmpty());
    EXPECT_EQ(share_.path(), path);
    ASSERT_TRUE(waitUntil([&] { return !started.isEmpty(); }, 30000));
    EXPECT_TRUE(share_.isOn());
    EXPECT_FALSE(share_.isPreparing());
    ASSERT_FALSE(preparing.isEmpty());
    // Both arguments of the last preparing signal equal the file's size once the copy is complete.
    EXPECT_EQ(preparing.last()[0].toLongLong(), large_.size());
    EXPECT_EQ(preparing.last()[1].toLongLong(), large_.size());
    EXPECT_TRUE(ask(port(), request("GET", filePath()), 10000).body == large_);

    // The folder is the user's alone, and the copy has no name in it.
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(snapshots()).constData(), &folder), 0);
    // Only the owner's permission bits may be set.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Hidden entries are listed too. The stale file and the copy must both be gone while the share
    // is on.
    EXPECT_EQ(QDir(snapshots()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    share_.stop();

    // Stopped while the copy is under way, nothing listens and nothing is left.
    QSignalSpy ended(&share_, &LocalShare::ended);
    // Starting the same large file again and stopping at once interrupts the copy.
    ASSERT_TRUE(share_.start(path, {}, options_));
    share_.stop();
    EXPECT_FALSE(share_.isPreparing());
    EXPECT_FALSE(share_.isOn());
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0][0].value<LocalShareEnd>(), LocalShareEnd::Stopped);
    QTest::qWait(100);
    // After 100 ms, no started signal has followed the interrupted copy.
    EXPECT_EQ(started.size(), 1);
}

TEST_F(LocalShareTest, AFileTooLargeToCopyIsRefused)
{
    // The 1 MiB file is larger than 1000 bytes, so a file that needs copying is refused.
    options_.maxCopyBytes = 1000;
    // A successful start means no copy was made, and the limit does not apply.
    if (share_.start(path_, {}, options_))
        GTEST_SKIP() << "this file system clones the file: no copy is made";
    EXPECT_TRUE(share_.error().contains(QStringLiteral("larger"))) << share_.error().toStdString();
    EXPECT_FALSE(share_.isOn());
}

TEST_F(LocalShareTest, NothingButTheFileIsServed)
{
    ASSERT_TRUE(share_.start(path_, {}, options_));
    const QByteArray good = filePath();
    const QByteArray token = good.split('/').value(2);
    QByteArray wrongToken = token;
    // Flipping the first character between '0' and '1' always gives a token that differs from the
    // real one.
    wrongToken[0] = wrongToken[0] == '0' ? '1' : '0';
    const QByteArray name = "%E6%8A%A5%E5%91%8A%20v2.pdf";
    // secret.txt holds the same bytes as the shared file, so serving it would show up in the
    // content check below.
    QFile::copy(path_, dir_.filePath(QStringLiteral("secret.txt")));
    // Every path here, including traversal attempts, encoded slashes, doubled slashes, the bare
    // token and a trailing slash, must give 404 and none of the file's bytes.
    for (const QByteArray& path :
         {"/s/" + wrongToken + '/' + name, QByteArray("/"), QByteArray("/s/"), "/s/" + token, "/s/" + token + '/',
          "/s/" + token + "/../" + name, "/s/" + token + "/..%2F" + name, "/s/" + token + "%2F" + name,
          "/s/" + token + "//" + name, "//s/" + token + '/' + name, "/s/" + token + "/secret.txt",
          "/s/" + token + "/..%2Fsecret.txt", "/s/" + token + "/%2E%2E%2Fsecret.txt", "/s/" + token + '/' + name + '/',
          "/s/" + token + "/./" + name}) {
        const Answer answer = ask(port(), request("GET", path));
        EXPECT_EQ(answer.status, 404) << path.constData();
        EXPECT_FALSE(answer.body.contains(content_.first(64))) << path.constData();
    }
    // The query is no part of the name.
    EXPECT_EQ(ask(port(), request("GET", good + "?x=1")).status, 200);
    // Only GET and HEAD are served. Every other method gets 405.
    for (const char* method : {"PUT", "DELETE", "OPTIONS", "PATCH", "POST"})
        EXPECT_EQ(ask(port(), request(method, good)).status, 405) << method;
}

TEST_F(LocalShareTest, APasswordIsAskedForBeforeTheFile)
{
    // The password has a non-ASCII character, a space, '&' and '=', to test form decoding.
    ASSERT_TRUE(share_.start(path_, QStringLiteral("开 sesame&="), options_));
    const Answer form = ask(port(), request("GET", filePath()));
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.headers.value("content-type").startsWith("text/html"));
    EXPECT_TRUE(form.body.contains("name=\"password\""));
    EXPECT_FALSE(form.body.contains(content_.first(64)));

    // In the form body '+' decodes to a space, so this sends "open sesame", which is not the
    // password.
    const Answer wrong = ask(port(), request("POST", filePath(), {}, "password=open+sesame"));
    EXPECT_EQ(wrong.status, 403);
    EXPECT_TRUE(wrong.body.contains("Wrong password"));
    EXPECT_FALSE(wrong.headers.contains("set-cookie"));

    // %E5%BC%80 is the UTF-8 encoding of the first character, '+' is the space, and %26%3D is
    // "&=".
    const Answer right = ask(port(), request("POST", filePath(), {}, "password=%E5%BC%80+sesame%26%3D"));
    EXPECT_EQ(right.status, 303);
    EXPECT_EQ(right.headers.value("location"), filePath());
    const QByteArray setCookie = right.headers.value("set-cookie");
    EXPECT_TRUE(setCookie.contains("HttpOnly"));
    EXPECT_TRUE(setCookie.contains("SameSite=Strict"));
    // The cookie pair is everything before the first ';' of Set-Cookie.
    const QByteArray cookie = setCookie.first(setCookie.indexOf(';'));
    ASSERT_TRUE(cookie.startsWith("session="));
    // 8 is the length of "session=", so the value has 32 characters.
    EXPECT_EQ(cookie.size(), 8 + 32);
    // The session value differs from the token in the address.
    EXPECT_FALSE(filePath().contains(cookie.sliced(8)));

    // Other cookies may come first in the same header.
    const Answer file = ask(port(), request("GET", filePath(), "Cookie: theme=dark; " + cookie + "\r\n"));
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == content_);

    QByteArray forged = cookie;
    // Changing the last character always gives a different value, which must lead back to the
    // form.
    forged[forged.size() - 1] = forged.back() == 'a' ? 'b' : 'a';
    const Answer refusedFile = ask(port(), request("GET", filePath(), "Cookie: " + forged + "\r\n"));
    EXPECT_TRUE(refusedFile.body.contains("name=\"password\""));
    EXPECT_FALSE(refusedFile.body.contains(content_.first(64)));
    // A Range request without the cookie must not get any part of the file.
    const Answer noRange = ask(port(), request("GET", filePath(), "Range: bytes=0-99\r\n"));
    EXPECT_NE(noRange.status, 206);
    // The password must never appear in the log.
    EXPECT_FALSE(log_.lines().join('\n').contains(QStringLiteral("sesame")));
}

TEST_F(LocalShareTest, GuessingThePasswordIsHeldUp)
{
    ASSERT_TRUE(share_.start(path_, QStringLiteral("right"), options_));
    // Five wrong passwords in a row.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ask(port(), request("POST", filePath(), {}, "password=wrong" + QByteArray::number(i))).status, 403);
    // Even the right password waits now.
    const Answer held = ask(port(), request("POST", filePath(), {}, "password=right"));
    // After five failures, even the right password gets 429 and no session.
    EXPECT_EQ(held.status, 429);
    EXPECT_FALSE(held.headers.contains("set-cookie"));
}

TEST_F(LocalShareTest, ConnectionsBeyondTheLimitWait)
{
    options_.maxConnections = 3;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Three connections that send nothing fill the limit of 3.
    for (int i = 0; i < options_.maxConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    // Gives the server time to accept the three connections.
    QTest::qWait(300); // the server takes them in
    const Answer beyond = ask(port(), request("GET", filePath()), 1500);
    // A fourth connection gets no answer within 1.5 s, so its status stays 0.
    EXPECT_EQ(beyond.status, 0);
    idle.clear();
    QTest::qWait(300);
    const Answer after = ask(port(), request("GET", filePath()));
    EXPECT_EQ(after.status, 200);
}

TEST_F(LocalShareTest, OneClientCannotTakeEveryConnection)
{
    options_.maxConnections = 16;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // One client opens the whole limit of 16 connections.
    for (int i = 0; i < options_.maxConnections; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->bind(QHostAddress(QStringLiteral("127.0.0.9")));
        held.back()->connectToHost(QHostAddress::LocalHost, port());
        if (held.back()->waitForConnected(2000))
            held.back()->write("GET /s/"); // and nothing more
    }
    QTest::qWait(300);
    const Answer other = ask(port(), request("GET", filePath()), 3000, QHostAddress(QStringLiteral("127.0.0.5")));
    EXPECT_EQ(other.status, 200);
}

TEST_F(LocalShareTest, StoppingIsPromptWhateverTheClientsHold)
{
    // Limits of 1, 2 and 16. The share is started again on each round, and the held sockets are
    // destroyed at the end of each round.
    for (const int limit : {1, 2, 16}) {
        options_.maxConnections = limit;
        options_.clientTimeoutSeconds = 30;
        ASSERT_TRUE(share_.start(path_, {}, options_));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        // Each connection sends an unfinished request and holds its slot. The 30 s client timeout
        // would keep them open far longer than the stop is allowed to take.
        for (int i = 0; i < limit; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, port());
            if (held.back()->waitForConnected(2000))
                held.back()->write("GET /");
        }
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        // Must return within 2 s, however many connections are held.
        share_.stop();
        EXPECT_LT(timer.elapsed(), 2000) << limit << " connections";
    }
}

TEST_F(LocalShareTest, TooManyNewConnectionsOfOneClientAreRefused)
{
    // Four new connections per minute from the same client.
    options_.newConnectionsPerMinutePerClient = 4;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ask(port(), request("HEAD", filePath())).status, 200) << i;
    // The fifth connection in the same minute gets no answer within 2 s.
    EXPECT_EQ(ask(port(), request("HEAD", filePath()), 2000).status, 0);
}

TEST_F(LocalShareTest, ASlowClientIsDroppedWithoutHoldingUpAnother)
{
    // A client that does not complete its request is dropped after 1 s.
    options_.clientTimeoutSeconds = 1;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(slow.waitForConnected(2000));
    // An unfinished request line. flush() makes sure it is sent.
    slow.write("GET /s/");
    slow.flush();
    QElapsedTimer timer;
    timer.start();
    const Answer other = ask(port(), request("GET", filePath()));
    EXPECT_EQ(other.status, 200);
    EXPECT_TRUE(other.body == content_);
    // The other client was served long before the slow one's timeout.
    EXPECT_LT(timer.elapsed(), 900);
    ASSERT_TRUE(waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // The timer started after the slow connection was opened, so 900 ms leaves 100 ms of slack
    // below the 1 s timeout.
    EXPECT_GE(timer.elapsed(), 900);
}

TEST_F(LocalShareTest, StoppingClosesThePort)
{
    ASSERT_TRUE(share_.start(path_, {}, options_));
    QSignalSpy ended(&share_, &LocalShare::ended);
    const quint16 open = port();
    // The port is open while the share is on.
    EXPECT_FALSE(refused(open));
    share_.stop();
    EXPECT_FALSE(share_.isOn());
    EXPECT_TRUE(share_.address().isEmpty());
    EXPECT_TRUE(refused(open));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0][0].value<LocalShareEnd>(), LocalShareEnd::Stopped);
    // A second stop emits no further ended signal.
    share_.stop();
    EXPECT_EQ(ended.size(), 1);
}

TEST_F(LocalShareTest, AnotherFileReplacesTheShare)
{
    ASSERT_TRUE(share_.start(path_, {}, options_));
    QSignalSpy ended(&share_, &LocalShare::ended);
    const QUrl first = share_.address();
    const QString other = dir_.filePath(QStringLiteral("other.txt"));
    write(other, "other");
    // Starting a new file ends the running share with the reason Replaced.
    ASSERT_TRUE(share_.start(other, {}, options_));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0][0].value<LocalShareEnd>(), LocalShareEnd::Replaced);
    EXPECT_NE(share_.address().path(), first.path());
    // The port may be reused. Only a changed port must be closed.
    if (share_.address().port() != first.port()) {
        EXPECT_TRUE(refused(static_cast<quint16>(first.port())));
    }
    // The old token's path is 404 on the current port.
    EXPECT_EQ(ask(port(), request("GET", first.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))).status, 404);
    EXPECT_EQ(ask(port(), request("GET", filePath())).body, "other");
}

TEST_F(LocalShareTest, TheTimeLimitEndsTheShare)
{
    // A time limit of 600 s, measured on the fake clock.
    options_.timeLimitSeconds = 600;
    ASSERT_TRUE(share_.start(path_, {}, options_));
    QSignalSpy ended(&share_, &LocalShare::ended);
    const quint16 open = port();
    clock_.advanceSeconds(599);
    EXPECT_EQ(ask(open, request("HEAD", filePath())).status, 200);
    // At exactly 600 s the share no longer serves. The ended signal follows asynchronously, so the
    // test waits for it.
    clock_.advanceSeconds(1);
    EXPECT_NE(ask(open, request("HEAD", filePath())).status, 200);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 3000));
    EXPECT_EQ(ended[0][0].value<LocalShareEnd>(), LocalShareEnd::TimeLimit);
    EXPECT_TRUE(refused(open));
    EXPECT_TRUE(log_.lines().contains(QStringLiteral("本机共享结束: 达到时间限制")));
}

TEST_F(LocalShareTest, AChangedFileEndsTheShare)
{
    // Three changes are tried: appending to the file, removing it, and renaming another file of
    // the same size and modification time into its place.
    for (const auto& change : std::vector<std::function<void(const QString&)>>{
             [](const QString& path) {
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::Append));
                 file.write("more");
             },
             [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
             [this](const QString& path) {
                 // Another file of the same size and time in its place.
                 const QString other = dir_.filePath(QStringLiteral("impostor"));
                 // The impostor is full of 'x', so any of its bytes reaching the client shows up
                 // in the body check.
                 write(other, QByteArray(content_.size(), 'x'));
                 QFile(other).setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime);
                 // rename replaces the file at the path, so size and modification time both match
                 // the shared file.
                 ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
             }}) {
        // The file is written again before each change, and the share is restarted on it.
        write(path_, content_);
        ASSERT_TRUE(share_.start(path_, {}, options_));
        QSignalSpy ended(&share_, &LocalShare::ended);
        const QByteArray path = filePath();
        const quint16 open = port();
        change(path_);
        const Answer answer = ask(open, request("GET", path));
        // After the change, the request must not get a 200. The ended signal with the reason
        // FileChanged must follow.
        EXPECT_NE(answer.status, 200);
        EXPECT_FALSE(answer.body.contains(QByteArray(64, 'x')));
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 3000));
        EXPECT_EQ(ended[0][0].value<LocalShareEnd>(), LocalShareEnd::FileChanged);
        EXPECT_TRUE(refused(open));
    }
}

TEST_F(LocalShareTest, WhatCannotBeSharedIsRefusedAndNothingListens)
{
    const QString empty = dir_.filePath(QStringLiteral("empty"));
    write(empty, {});
    const QString link = dir_.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path_, link));
    // Port 0.
    options_.port = 0;
    // A relative path, a missing file, a folder, an empty file, a symbolic link and a device file
    // must each be refused with an error, with no share on and no address.
    for (const QString& path : {QStringLiteral("relative.pdf"), dir_.filePath(QStringLiteral("missing")), dir_.path(),
                                empty, link, QStringLiteral("/dev/null")}) {
        EXPECT_FALSE(share_.start(path, {}, options_)) << path.toStdString();
        EXPECT_FALSE(share_.error().isEmpty());
        EXPECT_FALSE(share_.isOn());
        EXPECT_TRUE(share_.address().isEmpty());
    }
    // Default-constructed options, with no address set, make start fail too.
    LocalShareOptions noAddress;
    EXPECT_FALSE(share_.start(path_, {}, noAddress));
}

} // namespace
