#include "cli/clioptions.h"
#include "rows.h"
#include "testmain.h"

using namespace mosscatch;

// Which proxy an address goes through, as the command line chooses it from its
// options, the window's Proxy setting and the environment.
class TestProxy : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        // stored is the window's Proxy, "-" for none; expected is the proxy shown, empty for
        // direct, or the start of a one-line error.
        const auto row = columns<QStringList, QString, QStringList, QByteArray, QString>(
                "arguments", "stored", "environment", "address", "expected");
        const QString p = QStringLiteral("http://p.example:3128");
        const QByteArray http = "http://www.photosite.example.com/x";
        const QByteArray https = "https://www.photosite.example.com/x";
        const QString bad = QStringLiteral("error: unusable proxy");
        row("http_proxy for http", {}, "-", {"http_proxy=" + p}, http, p);
        row("http_proxy not for https", {}, "-", {"http_proxy=" + p}, https, "");
        row("HTTP_PROXY ignored", {}, "-", {"HTTP_PROXY=" + p}, http, "");
        row("https_proxy", {}, "-", {"https_proxy=" + p}, https, p);
        row("HTTPS_PROXY", {}, "-", {"HTTPS_PROXY=" + p}, https, p);
        row("https_proxy not for http", {}, "-", {"https_proxy=" + p}, http, "");
        row("all_proxy for http", {}, "-", {"all_proxy=" + p}, http, p);
        row("ALL_PROXY for https", {}, "-", {"ALL_PROXY=" + p}, https, p);
        row("own scheme's beats all_proxy", {}, "-",
            {"all_proxy=socks5h://s.example", "http_proxy=" + p}, http, p);
        row("no port, no scheme", {}, "-", {"http_proxy=p.example"}, http, "http://p.example:1080");
        row("socks5h with credentials", {}, "-", {"all_proxy=socks5h://u:p%40ss@[::1]:9050"}, https,
            "socks5h://u:***@[::1]:9050");
        row("no_proxy, exact host", {}, "-",
            {"http_proxy=" + p, "no_proxy=www.photosite.example.com"}, http, "");
        row("no_proxy, domain", {}, "-", {"http_proxy=" + p, "no_proxy=other.org, example.com"},
            http, "");
        row("NO_PROXY, leading dot", {}, "-",
            {"http_proxy=" + p, "NO_PROXY=.photosite.example.com"}, http, "");
        row("no_proxy, star", {}, "-", {"https_proxy=" + p, "no_proxy=*"}, https, "");
        row("no_proxy, entry with a port", {}, "-",
            {"http_proxy=" + p, "no_proxy=example.com:8080"}, http, "");
        row("no_proxy, near miss", {}, "-", {"http_proxy=" + p, "no_proxy=ample.com,www"}, http, p);
        row("no_proxy with --proxy", {"--proxy", p}, "-", {"no_proxy=example.com"}, http, "");
        row("--proxy beats the environment", {"--proxy", "socks5://s.example:1"}, "-",
            {"http_proxy=" + p}, http, "socks5://s.example:1");
        row("--proxy serves https too", {"--proxy", p}, "-", {}, https, p);
        row("empty --proxy", {"--proxy", ""}, "-", {"all_proxy=" + p}, https, "");
        row("--no-proxy", {"--no-proxy", "--proxy", p}, p, {"all_proxy=" + p}, http, "");
        row("setting beats the environment", {}, "socks5h://s.example:1", {"http_proxy=" + p}, http,
            "socks5h://s.example:1");
        row("--proxy beats the setting", {"--proxy", p}, "socks5h://s.example:1", {}, http, p);
        row("empty setting", {}, "", {"http_proxy=" + p}, http, "");
        row("--no-settings", {"--no-settings"}, "socks5h://s.example:1", {"http_proxy=" + p}, http,
            p);
        row("--demo goes direct", {"--demo"}, "-", {"http_proxy=" + p}, http, "");
        row("other scheme", {"--proxy", "https://p.example"}, "-", {}, http, bad);
        row("no host", {"--proxy", "http://:3128"}, "-", {}, http, bad);
        row("port 0", {"--proxy", "http://p.example:0"}, "-", {}, http, bad);
        row("port too big", {"--proxy", "http://p.example:65536"}, "-", {}, http, bad);
        row("a path", {"--proxy", "http://p.example:3128/x"}, "-", {}, http, bad);
        row("bad setting", {}, "socks4://u:secret@p.example", {}, http, bad);
        row("bad environment", {}, "-", {"https_proxy=http://u:secret@p.example:x"}, http, bad);
    }

    void choice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stored);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, address);
        QFETCH(QString, expected);
        QProcessEnvironment variables;
        for (const QString &variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const auto window = [&stored](const QString &key, const QString &fallback) {
            return key == QLatin1String("Proxy") && stored != QLatin1String("-") ? stored
                                                                                 : fallback;
        };
        const CliOptions::Parsed parsed = CliOptions::parse(
                QStringList{"mosscatch-cli"} + arguments + QStringList{"cats"}, window, variables);
        if (expected.startsWith(QLatin1String("error: "))) {
            QVERIFY(!parsed.options);
            QCOMPARE(parsed.exitCode, 2);
            QVERIFY2(parsed.message.startsWith(expected.mid(7)), qPrintable(parsed.message));
            QVERIFY(!parsed.message.contains(u'\n') && !parsed.message.contains("secret"));
            return;
        }
        QVERIFY2(parsed.options, qPrintable(parsed.message));
        const std::optional<ProxyAddress> proxy
                = parsed.options->proxies.proxyFor(ConnectionTarget::fromAddress(address));
        QCOMPARE(proxy ? proxy->display() : QString(), expected);
    }
};

MOSSCATCH_TEST_APPLESS_MAIN(TestProxy)
#include "tst_proxy.moc"
