#include "net/tcpconnection.h"
#include "rows.h"
#include "testcertificates.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <sys/socket.h>

using namespace mosscatch;

class TestTcpConnection : public QObject
{
    Q_OBJECT

private slots:
    // The site's hosts lead to a local server; "dead" leads to a port nobody listens on.
    void init()
    {
        m_server = std::make_unique<QTcpServer>();
        QVERIFY(m_server->listen(QHostAddress::LocalHost));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        m_map = HostMap();
        m_map.add("*.photosite.example.com", "127.0.0.1", m_server->serverPort());
        m_map.add("dead.photosite.example.com", "127.0.0.1", closed.serverPort());
        makeConnection();
    }

    void transfer_data()
    {
        QTest::addColumn<bool>("fetchOnArrival");
        QTest::newRow("fetch on every arrival") << true;
        QTest::newRow("fetch after peer closed") << false;
    }

    void transfer()
    {
        QFETCH(bool, fetchOnArrival);

        QVERIFY(connectToPeer());
        const QByteArray request = "GET / HTTP/1.0\nHost: www.photosite.example.com\n\n";
        for (qsizetype at = 0; at < request.size(); at += 7)
            m_connection->sendData(request.mid(at, 7));
        QTRY_VERIFY_WITH_TIMEOUT(m_peer->bytesAvailable() >= request.size(), 10000);
        QCOMPARE(m_peer->readAll(), request);

        QRandomGenerator random(42);
        QByteArray payload(1024 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(payload.data()), payload.size() / 4);
        qsizetype sent = 0;
        int pieces = 0;
        // Each piece goes out after an arrival, so there are at least as many
        // arrivals as pieces; the last one is followed by the close at once.
        const auto sendNextPiece = [&] {
            const qsizetype size = qMin<qsizetype>(random.bounded(1, 20000), payload.size() - sent);
            m_peer->write(payload.mid(sent, size));
            sent += size;
            ++pieces;
            if (sent == payload.size())
                m_peer->disconnectFromHost();
        };
        QByteArray received, chunk;
        connect(m_connection.get(), &Connection::dataArrival, this, [&] {
            if (fetchOnArrival) {
                m_connection->getData(chunk);
                received += chunk;
            }
            if (sent < payload.size())
                sendNextPiece();
        });
        qsizetype fetchedAtClose = -1;
        connect(m_connection.get(), &Connection::peerClosed, this, [&] {
            m_connection->getData(chunk);
            fetchedAtClose = chunk.size();
            received += chunk;
        });
        sendNextPiece();
        QTRY_VERIFY_WITH_TIMEOUT(m_events.contains("closed"), 10000);
        QCOMPARE(m_connection->state(), SocketState::Closing);
        QCOMPARE(fetchedAtClose, fetchOnArrival ? 0 : payload.size());
        QVERIFY(received == payload);
        QVERIFY(pieces > 50);
        QVERIFY(m_events.removeAll("arrival") >= pieces);
        QCOMPARE(m_events, (QStringList{"connected", "closed"}));

        m_connection->close();
        QCOMPARE(m_connection->state(), SocketState::Closed);
        m_connection->close();
        m_connection->getData(chunk);
        QVERIFY(chunk.isEmpty());
    }

    // A failed attempt says so at once, with its reason, and stays failed; the second attempt
    // replaces one whose socket has connected, though nobody has been told yet.
    void failedConnect()
    {
        m_connection->connectTo({Scheme::Http, "dead.photosite.example.com", 80});
        QTRY_COMPARE_WITH_TIMEOUT(m_connection->state(), SocketState::Error, 10000);
        m_connection->connectTo({Scheme::Http, "www.photosite.example.com", 80});
        QSignalSpy socketSpy(m_connection->findChild<QTcpSocket *>(), &QTcpSocket::connected);
        QVERIFY(socketSpy.wait(10000));
        m_connection->connectTo({Scheme::Http, "dead.photosite.example.com", 80});
        QVERIFY(m_connection->state() != SocketState::Error);
        QTRY_COMPARE_WITH_TIMEOUT(m_connection->state(), SocketState::Error, 10000);
        const QString refused = QStringLiteral("failed: connection refused");
        QCOMPARE(m_events, (QStringList{refused, refused}));
        // Nothing the socket says after the failure revives the attempt.
        auto *socket = m_connection->findChild<QSslSocket *>();
        emit socket->connected();
        emit socket->encrypted();
        QCoreApplication::processEvents();
        QCOMPARE(m_connection->state(), SocketState::Error);
        QCOMPARE(m_events.size(), 2);
    }

    void destroyingEmitsNothing()
    {
        QVERIFY(connectToPeer());
        m_peer->write("HTTP/1.0 200 OK\r\n\r\n");
        QVERIFY(m_peer->waitForBytesWritten(10000));

        m_connection.reset();
        QSignalSpy peerGone(m_peer, &QTcpSocket::disconnected);
        QVERIFY(peerGone.wait(10000));
        QCOMPARE(m_events, QStringList{"connected"});
    }

    // A connection given up while its request cannot go out (the peer reads nothing) lets go
    // of its socket at once: the peer sees the end, and the same connection opens again.
    void closeLetsGoAtOnce()
    {
        QVERIFY(connectToPeer());
        m_peer->setReadBufferSize(1024);
        m_connection->sendData(QByteArray(64 << 20, 'x'));
        QSignalSpy peerGone(m_peer, &QTcpSocket::disconnected);
        m_connection->close();
        QVERIFY(peerGone.wait(10000));
        m_events.clear();
        QVERIFY(connectToPeer());
        QCOMPARE(m_events, QStringList{"connected"});
    }

    // Under TLS only a close_notify ends a response that runs to the close; a bare TCP close
    // is a cut, also on a connection object whose earlier attempt ended with close_notify.
    void tlsEnds_data()
    {
        const auto row = columns<QStringList, SocketState>("ends", "state");
        row("close_notify", {"close_notify"}, SocketState::Closing);
        row("cut", {"cut"}, SocketState::Error);
        row("cut after a close_notify", {"close_notify", "cut"}, SocketState::Error);
    }

    void tlsEnds()
    {
        QFETCH(QStringList, ends);
        const TestCertificates certificates;
        QVERIFY(certificates.isValid());
        QSslServer server;
        server.setSslConfiguration(certificates.server(TestCertificates::Kind::Trusted));
        QVERIFY(server.listen(QHostAddress::LocalHost));
        m_map.add("*.photosite.example.com", "127.0.0.1", server.serverPort());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(certificates.caFile()));
        m_connection = std::make_unique<TcpConnection>(m_map, tls);
        for (const QString &end : ends) {
            m_connection->connectTo({Scheme::Https, "www.photosite.example.com", 443});
            // The server hands a connection over once its handshake is done.
            QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
            auto *peer = qobject_cast<QSslSocket *>(server.nextPendingConnection());
            QTRY_COMPARE_WITH_TIMEOUT(m_connection->state(), SocketState::Connected, 10000);
            if (end == QLatin1String("cut")) {
                const linger abortive{1, 0};
                ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                             sizeof abortive);
                peer->abort();
            } else {
                peer->disconnectFromHost();
            }
            QTRY_VERIFY_WITH_TIMEOUT(m_connection->state() != SocketState::Connected, 10000);
        }
        QTEST(m_connection->state(), "state");
    }

    // An HTTP proxy is asked for a tunnel with our credentials; any answer but 2xx, one that
    // never ends or a close fails the attempt, naming the proxy but not its password.
    void tunnelRefused_data()
    {
        const auto row = columns<QByteArray, QString>("answer", "reason");
        row("403", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
            " refused CONNECT: 403 Forbidden");
        row("407, lines ending in LF", "HTTP/1.0 407 Proxy Authentication Required\n\n",
            " refused CONNECT: 407 Proxy Authentication Required");
        row("no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", " refused CONNECT: no HTTP answer");
        row("no end", "HTTP/1.1 200 OK\r\n" + QByteArray(17 * 1024, 'x'),
            " answered CONNECT with more than 16 KiB");
        row("closed", "", ": connection closed by 127.0.0.1");
    }

    void tunnelRefused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        const quint16 port = m_server->serverPort();
        makeConnection(QStringLiteral("http://moss:p%40ss@127.0.0.1:%1").arg(port));
        m_connection->connectTo({Scheme::Https, "www.photosite.example.com", 443});
        QTRY_VERIFY_WITH_TIMEOUT(m_server->hasPendingConnections(), 10000);
        m_peer = m_server->nextPendingConnection();
        const QByteArray request = "CONNECT www.photosite.example.com:443 HTTP/1.1\r\n"
                                   "Host: www.photosite.example.com:443\r\n"
                                   "Proxy-Authorization: Basic bW9zczpwQHNz\r\n\r\n";
        QTRY_VERIFY_WITH_TIMEOUT(m_peer->bytesAvailable() >= request.size(), 10000);
        QCOMPARE(m_peer->readAll(), request);
        m_peer->write(answer);
        if (answer.isEmpty())
            m_peer->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(!m_events.isEmpty(), 10000);
        QCOMPARE(m_events,
                 QStringList{QStringLiteral("failed: proxy http://moss:***@127.0.0.1:%1%2")
                                     .arg(port)
                                     .arg(reason)});
        QCOMPARE(m_connection->state(), SocketState::Error);
    }

    // Plain requests go to an HTTP proxy in absolute form. Its 407, however it arrives, is
    // no answer of the site's: the connection fails for it. An answer too short to tell
    // arrives at the close.
    void forwardedAnswer_data()
    {
        const auto row
                = columns<QByteArrayList, QStringList, QString>("pieces", "events", "failure");
        row("200", {"HTTP/1.1 200 OK\r\n"}, {"connected", "arrival"}, "");
        row("407 cut in two", {"HTTP/1.1 40", "7 Proxy Authentication Required\r\n\r\n"},
            {"connected", "closed"},
            "proxy http://127.0.0.1:%1 refused the request: 407 Proxy Authentication Required");
        row("short, then closed", {"HTTP/1.0 2", ""}, {"connected", "arrival", "closed"}, "");
    }

    void forwardedAnswer()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QStringList, events);
        QFETCH(QString, failure);
        const QString port = QString::number(m_server->serverPort());
        makeConnection(QStringLiteral("http://127.0.0.1:") + port);
        QVERIFY(connectToPeer({Scheme::Http, "www.photosite.example.com", 8080}));
        QCOMPARE(m_connection->requestPrefix(), "http://www.photosite.example.com:8080");
        m_connection->sendData("GET http://www.photosite.example.com:8080/ HTTP/1.1\r\n\r\n");
        QSignalSpy arrived(m_connection->findChild<QSslSocket *>(), &QIODevice::readyRead);
        for (const QByteArray &piece : pieces) {
            if (piece.isEmpty()) {
                m_peer->disconnectFromHost();
                break;
            }
            m_peer->write(piece);
            QVERIFY(arrived.wait(10000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_events, events, 10000);
        QCOMPARE(m_connection->failure(), failure.replace("%1", port));
    }

    // A socks5h proxy is given the name, a socks5 proxy the address the host map has for it;
    // a refusal fails the attempt, naming the proxy.
    void socksAddress_data()
    {
        const auto row = columns<QString>("scheme");
        row("names resolved by the proxy", "socks5h");
        row("names resolved here", "socks5");
    }

    void socksAddress()
    {
        QFETCH(QString, scheme);
        const quint16 port = m_server->serverPort();
        const QString proxy = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
        makeConnection(proxy);
        m_connection->connectTo({Scheme::Https, "www.photosite.example.com", 443});
        QTRY_VERIFY_WITH_TIMEOUT(m_server->hasPendingConnections(), 10000);
        m_peer = m_server->nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(m_peer->bytesAvailable() >= 3, 10000);
        QCOMPARE(m_peer->readAll(), QByteArray("\x05\x01\x00", 3));
        m_peer->write(QByteArray("\x05\x00", 2));
        const QByteArray name = "www.photosite.example.com";
        const QByteArray address
                = scheme == "socks5h"
                          ? "\x03" + QByteArray(1, char(name.size())) + name + "\x01\xbb"
                          : QByteArray("\x01\x7f\x00\x00\x01", 5) + char(port >> 8)
                                    + char(port & 0xff);
        const QByteArray request = QByteArray("\x05\x01\x00", 3) + address;
        QTRY_VERIFY_WITH_TIMEOUT(m_peer->bytesAvailable() >= request.size(), 10000);
        QCOMPARE(m_peer->readAll(), request);
        // Qt asks again after a refusal of an address, and gives up only at its own timeout.
        if (scheme != "socks5h")
            return;
        m_peer->write(QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        QTRY_VERIFY_WITH_TIMEOUT(!m_events.isEmpty(), 10000);
        QCOMPARE(m_events, QStringList{"failed: proxy " + proxy + ": connection refused"});
    }

private:
    void makeConnection(const QString &proxy = {})
    {
        const ProxyRoute::Choice proxies
                = ProxyRoute::choose(proxy.isEmpty() ? std::nullopt : std::optional(proxy), {});
        QVERIFY(proxies.route);
        m_connection = std::make_unique<TcpConnection>(
                m_map, QSslConfiguration::defaultConfiguration(), *proxies.route);
        m_events.clear();
        const Connection *connection = m_connection.get();
        connect(connection, &Connection::connected, this, [this] { m_events << "connected"; });
        connect(connection, &Connection::dataArrival, this, [this] { m_events << "arrival"; });
        connect(connection, &Connection::peerClosed, this, [this] { m_events << "closed"; });
        connect(connection, &Connection::openFailed, this,
                [this](const QString &reason) { m_events << "failed: " + reason; });
    }

    // Connecting returns at once, resolving or connecting, and raises nothing yet.
    bool connectToPeer(const ConnectionTarget &target
                       = {Scheme::Http, "www.photosite.example.com", 80})
    {
        m_connection->connectTo(target);
        const SocketState state = m_connection->state();
        if ((state != SocketState::ResolvingHost && state != SocketState::Connecting)
            || !m_events.isEmpty()
            || !QTest::qWaitFor([this] { return m_connection->state() == SocketState::Connected; },
                                10000)
            || !(m_server->hasPendingConnections() || m_server->waitForNewConnection(10000)))
            return false;
        return (m_peer = m_server->nextPendingConnection());
    }

    std::unique_ptr<QTcpServer> m_server;
    HostMap m_map;
    std::unique_ptr<TcpConnection> m_connection;
    QTcpSocket *m_peer = nullptr;
    QStringList m_events;
};

MOSSCATCH_TEST_GUILESS_MAIN(TestTcpConnection)
#include "tst_tcpconnection.moc"
