#include "common/bytesize.h"
#include "common/product.h"
#include "engine/harvestengine.h"
#include "net/tcpconnection.h"
#include "photosite/photosite.h"
#include "proxyserver.h"
#include "rows.h"
#include "scriptedconnection.h"
#include "testmain.h"
#include "ui/connectionrows.h"
#include "ui/frmmain.h"
#include "ui/savedimagestrip.h"
#include "ui/savedimagetile.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace mosscatch;

namespace {

constexpr QLatin1String Service("org.freedesktop.Notifications");
constexpr QLatin1String Path("/org/freedesktop/Notifications");
constexpr uint NotificationId = 7;

}

// Stands in for the desktop: no folder, page or image viewer opens while testing, and on
// a bus connection of its own it is the notification server and a dock that follows the
// launcher entries.
class TestFrmMain : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    void open(const QUrl &url) { m_opened.append(url); }

    Q_SCRIPTABLE uint Notify(const QString &appName, uint, const QString &, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &,
                             int)
    {
        m_notifications.append(QStringList{appName, summary, body} + actions);
        return NotificationId;
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("actions")}; }

    void launcherUpdate(const QString &uri, const QVariantMap &properties)
    {
        m_launcherUris.insert(uri);
        m_launcherUpdates.append(properties);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_desktop.registerObject(Path, this, QDBusConnection::ExportScriptableSlots)
                         && m_desktop.registerService(Service)
                         && m_desktop.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update",
                                              this, SLOT(launcherUpdate(QString, QVariantMap))),
                 "run under dbus-run-session, with no notification server");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid() && m_saveFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        for (const char *scheme : {"file", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"file", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init()
    {
        QSettings(QStringLiteral("Coalvesper"), QStringLiteral("Coalvesper")).clear();
        m_opened.clear();
        openWindow();
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
    }

    // Each entry goes on top and leaves the box empty with the focus; Delete takes away only
    // the selected keyword.
    void keywordListEdits_data()
    {
        const auto row = columns<bool, QString, int, QStringList>("byEnter", "second",
                                                                  "selectedRow", "left");
        row("Add button, middle deleted", false, "b", 1, {"c", "a"});
        row("Enter, top deleted", true, "b", 0, {"b", "a"});
        row("empty entry added, nothing selected", true, "", -1, {"c", "", "a"});
    }

    void keywordListEdits()
    {
        QFETCH(bool, byEnter);
        QFETCH(QString, second);
        QFETCH(int, selectedRow);
        auto *text1 = child<QLineEdit>("Text1");
        for (const QString &word : {QStringLiteral("a"), second, QStringLiteral("c")}) {
            text1->setText(word);
            if (byEnter)
                QTest::keyClick(text1, Qt::Key_Return);
            else
                QTest::mouseClick(child<QWidget>("paintedButton2"), Qt::LeftButton);
        }
        QCOMPARE(m_engine->keywords()->stringList(), QStringList({"c", second, "a"}));
        QCOMPARE(text1->text(), QString());
        QCOMPARE(QApplication::focusWidget(), text1);

        auto *list1 = child<QListView>("List1");
        list1->setFocus();
        list1->selectionModel()->clearSelection();
        if (selectedRow >= 0)
            list1->setCurrentIndex(list1->model()->index(selectedRow, 0));
        QTest::keyClick(list1, Qt::Key_Delete);
        QTEST(m_engine->keywords()->stringList(), "left");
    }

    // F7 from either box shows the queue view and makes the window taller for it, all of it
    // in sight; from a window of any other height it goes back to compact, which shows all
    // but the queue. A paused run keeps its first address in the queue, where the view shows it.
    void f7TogglesQueueView()
    {
        child<QCheckBox>("cStop")->click();
        start("moss");
        auto *queue = child<QListView>("Queue");
        const int compact = m_window->compactHeight();
        QCOMPARE(m_window->height(), compact);
        for (const auto &[box, before, shown] : {std::tuple{"Text1", compact, true},
                                                 {"List1", 0, false},
                                                 {"Text1", compact + 30, false}}) {
            if (before > 0)
                m_window->resize(m_window->width(), before);
            QTest::keyClick(child<QWidget>(box), Qt::Key_F7);
            QCOMPARE(queue->isVisible(), shown);
            QVERIFY(shown ? m_window->height() > compact : m_window->height() == compact);
            QVERIFY(m_window->rect().contains(m_window->childrenRect()));
        }
        QCOMPARE(queue->model()->rowCount(), 1);
        QCOMPARE(queue->model()->index(0, 0).data().toString(),
                 QStringLiteral(
                         "www.photosite.example.com/search/?q=moss&ct=0&mt=photos&adv=1&z=m"));
        QTRY_COMPARE(child<QLabel>("lQueue")->text(), QStringLiteral("1"));
    }

    // The window stores what it shows at once, defaults included; a second window reads it.
    void settingsSurviveSecondWindow()
    {
        SettingsStore store;
        const QString folder = HarvestSettings::defaultSaveFolder(), absent = "absent";
        QCOMPARE((QStringList{text("tDir"), text("Text1"), store.readSettingValue("tdir", absent),
                              store.readSettingValue("text1", absent)}),
                 (QStringList{folder, {}, folder, {}}));
        QVERIFY(m_engine->options().keepAlive() && m_engine->options().speedMultiple() == 1);

        QTest::keyClicks(child<QLineEdit>("Text1"), QStringLiteral("  zelda  "));
        child<QLineEdit>("tDir")->setText(QStringLiteral("/data/pictures/"));
        child<QComboBox>("lConn")->setCurrentText(QStringLiteral("3"));
        child<QComboBox>("lPages")->setCurrentText(QStringLiteral("1200"));
        // Written through at once, keys in lower case under the application's group.
        QFile file(m_home.filePath(QStringLiteral("Coalvesper/Coalvesper.conf")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 "[Settings]\nmaximages=1200\nspeedmultiple=3\ntdir=/data/pictures/\ntext1="
                 "\"  zelda  \"\n");
        // A key written by hand in capitals is found all the same.
        QSettings(QStringLiteral("Coalvesper"), QStringLiteral("Coalvesper"))
                .setValue("Settings/KeepAlive", "False ");
        openWindow();
        const HarvestOptions &options = m_engine->options();
        QCOMPARE((QStringList{text("Text1"), text("tDir"), options.saveFolder(),
                              child<QComboBox>("lConn")->currentText(), options.maxImages()}),
                 (QStringList{"  zelda  ", "/data/pictures/", "/data/pictures/", "3", "1200"}));
        QVERIFY(options.speedMultiple() == 3 && !options.keepAlive());

        // Keys are trimmed of spaces, not of tabs, when saved and when read.
        store.saveSettingValue("  Some Key ", "a");
        store.saveSettingValue("\tother", "b");
        QCOMPARE((QStringList{store.readSettingValue(" SOME KEY  "),
                              store.readSettingValue("other", absent)}),
                 (QStringList{"a", absent}));
    }

    void optionsBoundBothWays()
    {
        HarvestOptions &options = m_engine->options();
        for (const char *box : {"cLargest", "cThumbnails", "cStop"})
            child<QCheckBox>(box)->click();
        QVERIFY(options.largest() && !options.thumbnails() && options.paused());

        options.setStandard(false);
        QVERIFY(!child<QCheckBox>("cStandard")->isChecked());
        const QString deep = QStringLiteral("/elsewhere/") + QString(40, QLatin1Char('d'))
                             + QStringLiteral("/end/");
        options.setSaveFolder(deep);
        auto *tDir = child<QLineEdit>("tDir");
        QCOMPARE((QList<QVariant>{tDir->text(), tDir->toolTip(), tDir->cursorPosition()}),
                 (QList<QVariant>{deep, deep, int(deep.size())}));
    }

    // Assistive technology hears the buttons by name and role. The folder picture, which Tab
    // reaches, and the web address open what they show; the caption ticks its box, and a click
    // into the entry box selects its whole text.
    void buttonsPicturesCaptionAndEntry()
    {
        for (const auto &[name, spoken] : {std::pair{"paintedButton1", "Start!"},
                                           {"paintedButton2", "Add"},
                                           {"Picture6", "Open the save folder"}}) {
            QAccessibleInterface *accessible
                    = QAccessible::queryAccessibleInterface(child<QWidget>(name));
            QCOMPARE(accessible->role(), QAccessible::Button);
            QCOMPARE(accessible->text(QAccessible::Name), spoken);
        }
        auto *tDir = child<QLineEdit>("tDir");
        tDir->setText(QStringLiteral("/no/such folder/"));
        tDir->setFocus();
        QTest::keyClick(tDir, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("Picture6"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        auto *text1 = child<QLineEdit>("Text1");
        text1->setText(QStringLiteral("zelda nintendo"));
        for (const char *control : {"Picture6", "Label9", "lCommCaption"})
            QTest::mouseClick(child<QWidget>(control), Qt::LeftButton);
        const QUrl folder = QUrl::fromLocalFile("/no/such folder/");
        QCOMPARE(m_opened, (QList<QUrl>{folder, folder, QUrl("http://www.mosscatch.example.com")}));
        QVERIFY(m_engine->options().commercial());
        QCOMPARE(text1->selectedText(), QString());
        QTest::mouseClick(text1, Qt::LeftButton, {}, QPoint(10, text1->height() / 2));
        QCOMPARE(QApplication::focusWidget(), text1);
        QTRY_COMPARE(text1->selectedText(), QStringLiteral("zelda nintendo"));
    }

    void startWithEmptyListShowsMessage()
    {
        QList<QVariant> shown;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = {box->windowTitle(), box->text(), box->icon(), int(box->standardButtons())};
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        child<QWidget>("paintedButton1")->setFocus();
        QTest::mouseClick(child<QWidget>("paintedButton1"), Qt::LeftButton);
        QCOMPARE(shown,
                 (QList<QVariant>{"No keywords!",
                                  "Enter a search keyword and press enter to add it to the list!",
                                  QMessageBox::Information, int(QMessageBox::Ok)}));
        // Once the message is gone the window gets the focus back, into the entry box.
        QCOMPARE(m_window->focusWidget(), child<QLineEdit>("Text1"));
        QVERIFY(child<QLabel>("iStart")->isVisible());
    }

    // The status line names the keyword, to assistive technology too; Speed Multiple 2 gives
    // four connection rows, each saying what it shows, a kept connection's greyed. A write
    // error ticks Pause and says why there, and unticking it goes on with the keyword, its
    // image first. A host that stops answering is said beside the keyword.
    void startShowsKeywordConnectionRowsAndWriteStops()
    {
        QTest::keyClick(child<QComboBox>("lConn"), Qt::Key_Down);
        QCOMPARE(m_engine->options().speedMultiple(), 2);
        start(" Blue  Sky ");
        QCOMPARE(text("lKW"), QStringLiteral("Downloading for: blue++sky"));
        QCOMPARE(spoken(child<QLabel>("lKW")), "Status: " + text("lKW"));
        QVERIFY(!child<QLabel>("iStart")->isVisible());

        using Column = ConnectionRows::Column;
        ConnectionRows *rows = m_window->connectionRows();
        QCOMPARE(rows->count(), 5);
        // Each row below the one before, its columns in order left to right, apart, in sight.
        const auto box = [rows](int row, int column) {
            return rows->label(row, Column(column))->geometry();
        };
        for (int row = 1; row <= 4; ++row) {
            QVERIFY(box(row, 0).top() > box(row - 1, 0).bottom());
            for (int column = 0; column < ConnectionRows::ColumnCount; ++column) {
                QLabel *label = rows->label(row, Column(column));
                QVERIFY(label->isVisible()
                        && label->parentWidget()->rect().contains(label->geometry()));
                QVERIFY(column == 0
                        || (label->x() > box(row, column - 1).right()
                            && label->y() == box(row, 0).y()));
            }
            QCOMPARE(rows->label(row, Column::Sock)->text(), QString::number(row));
        }
        QLabel *status = rows->label(1, Column::Status);
        QCOMPARE(status->text(), QStringLiteral("status"));
        const QString url
                = "www.photosite.example.com/search/?q=blue++sky&ct=0&mt=photos&adv=1&z=m";
        QTRY_COMPARE(rows->label(1, Column::Url)->text(), url);
        QCOMPARE(status->text(), QStringLiteral("CONNECTING"));
        QCOMPARE(spoken(rows->label(1, Column::Sock)),
                 "Connection 1: CONNECTING " + url + ' ' + formatByteSize(0));
        rows->showFigures({{"KEPT", "a.com", {}, {}, true}, {"CLOSED"}});
        QCOMPARE(spoken(rows->label(1, Column::Sock)), QStringLiteral("Connection 1: KEPT a.com"));
        for (int row = 1; row <= 2; ++row) {
            QCOMPARE(rows->label(row, Column::Url)->foregroundRole(),
                     row == 1 ? QPalette::PlaceholderText : QPalette::WindowText);
        }

        emit m_engine->pool()->transferFinished({TransferResult::Outcome::NotWritten,
                                                 "a.com/1/x.jpg",
                                                 "a.com/1/x.jpg",
                                                 "a.com",
                                                 {},
                                                 {},
                                                 WriteError{"/full/x", ENOSPC}});
        QVERIFY(child<QCheckBox>("cStop")->isChecked());
        QCOMPARE(text("lKW"),
                 QStringLiteral("Paused: cannot write into /full/x: No space left on device; "
                                "untick Pause once there is room"));
        QCOMPARE(m_engine->queue()->at(0), QByteArray("a.com/1/x.jpg"));
        child<QCheckBox>("cStop")->click();
        QCOMPARE(text("lKW"), QStringLiteral("Downloading for: blue++sky"));
        emit m_engine->pool()->cache().hostDown("farm3.example.com",
                                                QStringLiteral("connection refused"));
        QCOMPARE(text("lKW"), QStringLiteral("Downloading for: blue++sky; farm3.example.com is not "
                                             "answering (connection refused)"));
    }

    // A keyword named "largest" keeps its standard images in a folder of that name.
    void sizeFolderFromPath()
    {
        for (const auto &[path, folder] :
             {std::pair{"/k/largest/thumbnails/1_t.jpg", SizeFolder::Thumbnail},
              {"/k/largest/1.jpg", SizeFolder::Standard},
              {"/k/largest/largest/1_o.jpg", SizeFolder::Largest}})
            QCOMPARE(sizeFolderOf(path, "/k/largest"), folder);
    }

    // A 300 x 60 strip with a gap of 4 between tiles.
    void keepsOnlyWhatFitsNewestFirst_data()
    {
        const auto row = columns<QSize, int, int>("imageSize", "added", "shown");
        row("4:3 burst", {800, 600}, 20, 4);
        row("portrait", {60, 120}, 20, 9);
        row("panorama", {1000, 250}, 6, 2);
        row("fewer than fit", {80, 60}, 2, 2);
    }

    void keepsOnlyWhatFitsNewestFirst()
    {
        QFETCH(QSize, imageSize);
        QFETCH(int, added);
        QTemporaryDir folder;
        QImage image(imageSize, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        SavedImageStrip strip;
        strip.resize(300, 60);
        strip.show();
        QSignalSpy previews(&strip, &SavedImageStrip::previewShown);
        QStringList paths;
        for (int i = 0; i < added; ++i) {
            paths.prepend(folder.filePath(QStringLiteral("%1.jpg").arg(i)));
            QVERIFY(image.save(paths.first()));
            strip.addImage(paths.first(), SizeFolder::Standard);
        }
        QCOMPARE(strip.received(), added);
        QTRY_VERIFY(std::ranges::all_of(strip.tiles(), &SavedImageTile::hasPreview));

        QFETCH(int, shown);
        QCOMPARE(strip.tiles().size(), shown);
        // Newest wins: what scrolled out before its turn was never decoded.
        QVERIFY(previews.size() <= shown + 1);
        const int width = imageSize.width() * 60 / imageSize.height();
        for (int i = 0; i < shown; ++i) {
            const SavedImageTile *tile = strip.tiles().at(i);
            QCOMPARE(tile->path(), paths.at(i));
            QCOMPARE(tile->geometry(), QRect(i * (width + SavedImageStrip::Gap), 0, width, 60));
        }
    }

    // A harvest through the proxy of the window's settings, not the environment's, which the
    // caption names, password hidden. The dock follows the whole run and every image reaches
    // the strip; a notification ends the run only when the window is not the active one, and
    // brings that window forward.
    void harvest_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("window active") << true;
        QTest::newRow("window hidden") << false;
    }

    void harvest()
    {
        QFETCH(bool, active);
        PhotoSite site;
        QVERIFY(site.listen());
        ProxyServer squid(ProxyServer::Kind::Squid, site.serverPort(), "moss", "Moss@Pass:7");
        QVERIFY2(squid.start(), qPrintable(squid.problem()));
        QSettings(QStringLiteral("Coalvesper"), QStringLiteral("Coalvesper"))
                .setValue("Settings/Proxy", squid.url());
        QProcessEnvironment environment;
        environment.insert("http_proxy", "http://127.0.0.1:1");
        const ProxyRoute::Choice proxies = FrmMain::proxies(environment);
        QVERIFY2(proxies.route, qPrintable(proxies.error));
        openWindow(TcpConnection::factory(HostMap(), {}, *proxies.route), active);
        m_window->showProxies(*proxies.route);
        const QString title = m_window->windowTitle();
        QVERIFY(title.startsWith("Mosscatch ")
                && title.endsWith(QStringLiteral(" via proxy http://moss:***@127.0.0.1:%1")
                                          .arg(squid.port())));

        const QTemporaryDir saveFolder;
        m_engine->setIntervals({.next = 2, .stats = 20, .speed = 200, .timeout = 400});
        child<QLineEdit>("tDir")->setText(saveFolder.path());
        m_engine->options().setLargest(true);
        m_engine->addKeywordsInOrder({QStringLiteral("count12"), QStringLiteral("count3")});
        SavedImageStrip *strip = m_window->savedImageStrip();
        QSignalSpy committed(m_engine.get(), &HarvestEngine::imageCommitted);
        roundTrip();
        m_notifications.clear();
        m_launcherUris.clear();
        m_launcherUpdates.clear();
        QSignalSpy runOver(m_engine.get(), &HarvestEngine::runOver);
        QVERIFY(m_engine->start());
        QVERIFY(runOver.wait(120000));
        roundTrip();

        QCOMPARE(committed.size(), 43);
        QVERIFY2(text("lKW").startsWith("Done: 2 keywords, 43 images, 0 given up, 0:"),
                 qPrintable(text("lKW")));
        QCOMPARE(squid.requests().size(), site.requests().size());
        QCOMPARE(strip->received(), committed.size());
        for (const QList<QVariant> &image : std::as_const(committed)) {
            const QString path = image.at(0).toString();
            const QString keyword
                    = QDir(saveFolder.path()).relativeFilePath(path).section('/', 0, 0);
            QCOMPARE(image.at(1).value<SizeFolder>(),
                     sizeFolderOf(path, saveFolder.filePath(keyword)));
        }

        const QList<QVariantMap> &updates = m_launcherUpdates;
        QVERIFY(updates.size() >= 3);
        QCOMPARE(m_launcherUris,
                 QSet<QString>{"application://" + QLatin1String(ProductDesktopId) + ".desktop"});
        QCOMPARE(updates.first().value("count").metaType(), QMetaType::fromType<qlonglong>());
        double progress = 0;
        for (const QVariantMap &update : updates.first(updates.size() - 1)) {
            QVERIFY(update.value("progress-visible").toBool());
            QVERIFY(update.value("count-visible").toBool());
            QVERIFY(update.value("progress").toDouble() >= progress);
            progress = update.value("progress").toDouble();
        }
        // Into the second keyword by the images it saved, not only by its start.
        QVERIFY(progress > 0.5);
        QCOMPARE(updates.last(),
                 (QVariantMap{{"progress-visible", false}, {"count-visible", false}}));

        QCOMPARE(m_notifications.size(), active ? 0 : 1);
        if (!active) {
            const QStringList notification = m_notifications.first();
            QCOMPARE(notification.first(3), (QStringList{"Mosscatch", "Mosscatch", text("lKW")}));
            QVERIFY(notification.mid(3).contains("default"));
            invokeDefaultAction(NotificationId + 1);
            roundTrip();
            QVERIFY(!m_window->isVisible());
            invokeDefaultAction(NotificationId);
            QTRY_VERIFY(m_window->isVisible() && m_window->isActiveWindow());
        }

        QVERIFY(strip->isVisible() && strip->y() > m_window->connectionRows()->bottom()
                && strip->parentWidget()->rect().contains(strip->geometry()));
        SavedImageTile *newest = strip->tiles().first();
        const QFileInfo file(committed.last().at(0).toString());
        QCOMPARE(newest->accessibleName(), file.fileName());
        QTRY_VERIFY(newest->hasPreview());
        QCOMPARE(newest->toolTip(),
                 file.fileName() + '\n' + sizeFolderName(committed.last().at(1).value<SizeFolder>())
                         + ", " + QLocale().toString(file.size()) + " bytes");
        newest->setFocus(Qt::TabFocusReason);
        QTest::keyClick(newest, Qt::Key_Space);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(file.filePath())});
    }

private:
    void openWindow(
            const ConnectionFactory &factory
            = [](QObject *parent) { return new ScriptedConnection(parent); },
            bool shown = true)
    {
        m_window.reset();
        m_engine = std::make_unique<HarvestEngine>(SiteConfiguration(), factory);
        m_window = std::make_unique<FrmMain>(*m_engine);
        if (!shown)
            return;
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    template<typename T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }

    static QString spoken(QWidget *widget)
    {
        const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible->text(QAccessible::Name) + ": "
               + accessible->text(QAccessible::Description);
    }

    QString text(const char *name) const
    {
        return child<QWidget>(name)->property("text").toString();
    }

    void start(const QString &keyword)
    {
        child<QLineEdit>("tDir")->setText(m_saveFolder.path());
        child<QLineEdit>("Text1")->setText(keyword);
        QTest::keyClick(child<QLineEdit>("Text1"), Qt::Key_Return);
        QTest::mouseClick(child<QWidget>("paintedButton1"), Qt::LeftButton);
    }

    void invokeDefaultAction(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, "ActionInvoked");
        signal << id << QStringLiteral("default");
        m_desktop.send(signal);
    }

    // Returns once the window's connection has taken in all the desktop sent
    // before, and the desktop all the window sent.
    void roundTrip()
    {
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(Service, Path, Service, "GetCapabilities")));
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        QVERIFY(finished.wait());
        QVERIFY(!watcher.isError());
    }

    QDBusConnection m_desktop
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
    QList<QStringList> m_notifications;
    QSet<QString> m_launcherUris;
    QList<QVariantMap> m_launcherUpdates;
    QTemporaryDir m_home;
    QTemporaryDir m_saveFolder;
    QList<QUrl> m_opened;
    std::unique_ptr<HarvestEngine> m_engine;
    std::unique_ptr<FrmMain> m_window;
};

MOSSCATCH_TEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
