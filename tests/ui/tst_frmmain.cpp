#include "common/bytesize.h"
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

class TestFrmMain : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop, so no folder, page or image viewer opens while testing.
    void open(const QUrl &url) { m_opened.append(url); }

private slots:
    void initTestCase()
    {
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
        clearSettings();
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

    // A paused run keeps its first address in the queue, where the queue view shows it.
    void f7TogglesQueueView()
    {
        child<QCheckBox>("cStop")->click();
        start("moss");
        auto *queue = child<QListView>("Queue");
        const int compact = m_window->compactHeight();
        // Below the connection panel, the margin the window has on its left.
        QCOMPARE(compact, (3360 + 2775 + 120) / 15);
        QCOMPARE(m_window->height(), compact);
        const int full = (6240 + 2370 + 480) / 15;
        // F7 works from either box; a window the user made taller goes back to compact.
        for (const auto &[box, before, after] : {std::tuple{"Text1", compact, full},
                                                 {"List1", full, compact},
                                                 {"Text1", compact + 30, compact}}) {
            m_window->resize(m_window->width(), before);
            QTest::keyClick(child<QWidget>(box), Qt::Key_F7);
            QCOMPARE(m_window->height(), after);
            QCOMPARE(queue->isVisible(), after == full);
        }
        QCOMPARE(queue->model()->rowCount(), 1);
        QCOMPARE(queue->model()->index(0, 0).data().toString(),
                 QStringLiteral(
                         "www.photosite.example.com/search/?q=moss&ct=0&mt=photos&adv=1&z=m"));
        QTRY_COMPARE(child<QLabel>("lQueue")->text(), QStringLiteral("1"));
    }

    void settingsSurviveSecondWindow()
    {
        // The window stores what it shows at once, defaults included.
        const SettingsStore store;
        const QString folder = HarvestSettings::defaultSaveFolder(), absent = "absent";
        QCOMPARE((QStringList{text("tDir"), text("Text1"), store.readSettingValue("tdir", absent),
                              store.readSettingValue("text1", absent)}),
                 (QStringList{folder, {}, folder, {}}));
        QVERIFY(m_engine->options().keepAlive() && m_engine->options().speedMultiple() == 1);

        QTest::keyClicks(child<QLineEdit>("Text1"), QStringLiteral("zelda  "));
        child<QLineEdit>("tDir")->setText(QStringLiteral("/data/pictures/"));
        child<QComboBox>("lConn")->setCurrentText(QStringLiteral("3"));
        child<QComboBox>("lPages")->setCurrentText(QStringLiteral("1200"));
        // Written through at once, keys in lower case under the application's group.
        QFile file(m_home.filePath(QStringLiteral("Coalvesper/Coalvesper.conf")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 "[Settings]\nmaximages=1200\nspeedmultiple=3\ntdir=/data/pictures/\ntext1="
                 "\"zelda  \"\n");
        // A key written by hand in capitals is found all the same.
        QSettings(QStringLiteral("Coalvesper"), QStringLiteral("Coalvesper"))
                .setValue("Settings/KeepAlive", "False ");
        openWindow();
        const HarvestOptions &options = m_engine->options();
        QCOMPARE((QStringList{text("Text1"), text("tDir"), options.saveFolder(),
                              child<QComboBox>("lConn")->currentText(), options.maxImages()}),
                 (QStringList{"zelda  ", "/data/pictures/", "/data/pictures/", "3", "1200"}));
        QVERIFY(options.speedMultiple() == 3 && !options.keepAlive());
    }

    void storeReadsWhatWasSaved_data()
    {
        const auto row = columns<QString, QString, QString, QString, QString>(
                "savedKey", "value", "readKey", "defaultValue", "expected");
        row("capitals and spaces, saved and read", "  TDir ", "/a/", " TDIR  ", "x", "/a/");
        row("leading spaces kept", "text1", "  zelda", "text1", "", "  zelda");
        row("empty value is a value", "tdir", "", "tdir", "/home/Mosscatch/", "");
        row("missing key gives default", "text1", "cats", "tdir", "/home/Mosscatch/",
            "/home/Mosscatch/");
        row("tab is part of the key", "\ttdir", "/a/", "tdir", "none", "none");
    }

    void storeReadsWhatWasSaved()
    {
        QFETCH(QString, savedKey);
        QFETCH(QString, value);
        QFETCH(QString, readKey);
        QFETCH(QString, defaultValue);
        clearSettings();
        SettingsStore().saveSettingValue(savedKey, value);
        QTEST(SettingsStore().readSettingValue(readKey, defaultValue), "expected");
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

    // The folder picture and the web address open what they show, the caption ticks its box,
    // and a click into the entry box selects its whole text.
    void clicksOnPicturesCaptionAndEntry()
    {
        child<QLineEdit>("tDir")->setText(QStringLiteral("/no/such folder/"));
        auto *text1 = child<QLineEdit>("Text1");
        text1->setText(QStringLiteral("zelda nintendo"));
        child<QWidget>("paintedButton2")->setFocus();
        for (const char *control : {"Picture6", "Label9", "lCommCaption"})
            QTest::mouseClick(child<QWidget>(control), Qt::LeftButton);
        QCOMPARE(m_opened, (QList<QUrl>{QUrl::fromLocalFile("/no/such folder/"),
                                        QUrl("http://www.mosscatch.example.com")}));
        QVERIFY(m_engine->options().commercial());
        QCOMPARE(text1->selectedText(), QString());
        QTest::mouseClick(text1, Qt::LeftButton, {}, QPoint(10, text1->height() / 2));
        QCOMPARE(QApplication::focusWidget(), text1);
        QTRY_COMPARE(text1->selectedText(), QStringLiteral("zelda nintendo"));
    }

    // Assistive technology hears the buttons by name and role and the folder picture is one Tab
    // reaches; the status line and each connection row have a name and say what they show. A
    // kept connection's row is greyed.
    void accessibleControls()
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
        tDir->setText(m_saveFolder.path());
        tDir->setFocus();
        QTest::keyClick(tDir, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("Picture6"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_saveFolder.path())});
        start("moss");

        const auto spoken = [](QWidget *widget) {
            const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            return accessible->text(QAccessible::Name) + ": "
                   + accessible->text(QAccessible::Description);
        };
        QCOMPARE(spoken(child<QLabel>("lKW")), QStringLiteral("Status: Downloading for: moss"));
        ConnectionRows *rows = m_window->connectionRows();
        using Column = ConnectionRows::Column;
        QTRY_COMPARE(spoken(rows->label(1, Column::Sock)),
                     "Connection 1: CONNECTING www.photosite.example.com/search/?q=moss&ct=0&mt="
                     "photos&adv=1&z=m "
                             + formatByteSize(0));
        HarvestStatistics::ConnectionRow kept, closed;
        kept.status = QStringLiteral("KEPT");
        kept.url = QStringLiteral("a.com");
        kept.kept = true;
        closed.status = QStringLiteral("CLOSED");
        rows->showFigures({kept, closed});
        QCOMPARE(spoken(rows->label(1, Column::Sock)), QStringLiteral("Connection 1: KEPT a.com"));
        for (int row = 1; row <= 2; ++row) {
            QCOMPARE(rows->label(row, Column::Url)->foregroundRole(),
                     row == 1 ? QPalette::PlaceholderText : QPalette::WindowText);
        }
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

    // The status line names the keyword; Speed Multiple 2 gives four connection rows; a write
    // error ticks Pause and says why there, and unticking it goes on with the keyword, its
    // image first. A host that stops answering is said beside the keyword.
    void startShowsKeywordConnectionRowsAndWriteStops()
    {
        QTest::keyClick(child<QComboBox>("lConn"), Qt::Key_Down);
        QCOMPARE(m_engine->options().speedMultiple(), 2);
        start(" Blue  Sky ");
        QCOMPARE(text("lKW"), QStringLiteral("Downloading for: blue++sky"));
        QVERIFY(!child<QLabel>("iStart")->isVisible());

        using Column = ConnectionRows::Column;
        ConnectionRows *rows = m_window->connectionRows();
        QCOMPARE(rows->count(), 5);
        const QList<int> lefts = {0, 40, 152, 640, 744};
        for (int row = 1; row <= 4; ++row) {
            for (int column = 0; column < ConnectionRows::ColumnCount; ++column) {
                QLabel *label = rows->label(row, Column(column));
                QCOMPARE(label->pos(), QPoint(lefts.at(column), (row - 1) * 14));
                QVERIFY(label->isVisible());
            }
            QCOMPARE(rows->label(row, Column::Sock)->text(), QString::number(row));
        }
        QLabel *status = rows->label(1, Column::Status);
        QCOMPARE(status->text(), QStringLiteral("status"));
        QTRY_COMPARE(rows->label(1, Column::Url)->text(),
                     "www.photosite.example.com/search/?q=blue++sky&ct=0&mt=photos&adv=1&z=m");
        QCOMPARE(status->text(), QStringLiteral("CONNECTING"));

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

    void receivesEveryImageOfAHarvest()
    {
        PhotoSite site;
        QVERIFY(site.listen());
        HostMap hostMap;
        hostMap.addLocalSite(site.serverPort());
        openWindow(TcpConnection::factory(hostMap));
        m_engine->setIntervals({.next = 2, .stats = 20, .speed = 200, .timeout = 400});
        child<QLineEdit>("tDir")->setText(m_saveFolder.path());
        m_engine->options().setLargest(true);
        m_engine->addKeyword(QStringLiteral("count12"));

        SavedImageStrip *strip = m_window->savedImageStrip();
        QSignalSpy committed(m_engine.get(), &HarvestEngine::imageCommitted);
        int mostShown = 0;
        bool allOnScreen = true;
        connect(m_engine.get(), &HarvestEngine::imageCommitted, strip, [&] {
            mostShown = std::max(mostShown, int(strip->tiles().size()));
            for (const SavedImageTile *tile : strip->tiles())
                allOnScreen = allOnScreen && tile->x() < strip->width()
                              && tile->height() == strip->height();
        });
        QSignalSpy runOver(m_engine.get(), &HarvestEngine::runOver);
        QVERIFY(m_engine->start());
        QVERIFY(runOver.wait(120000));

        QCOMPARE(committed.size(), 35);
        QVERIFY2(text("lKW").startsWith("Done: 1 keyword, 35 images, 0 given up, 0:"),
                 qPrintable(text("lKW")));
        QCOMPARE(strip->received(), committed.size());
        QVERIFY(allOnScreen && mostShown > 0 && mostShown < committed.size());
        const QString keywordFolder = QDir(m_saveFolder.path()).filePath("count12");
        for (const QList<QVariant> &image : std::as_const(committed))
            QCOMPARE(image.at(1).value<SizeFolder>(),
                     sizeFolderOf(image.at(0).toString(), keywordFolder));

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

    // The Proxy of the window's settings, not the environment's, takes a harvest through
    // squid, and the caption names it, password hidden.
    void harvestsThroughTheProxyOfItsSettings()
    {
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
        openWindow(TcpConnection::factory(HostMap(), {}, *proxies.route));
        m_window->showProxies(*proxies.route);
        QVERIFY2(m_window->windowTitle().startsWith("Mosscatch ")
                         && m_window->windowTitle().endsWith(
                                 QStringLiteral(" via proxy http://moss:***@127.0.0.1:%1")
                                         .arg(squid.port())),
                 qPrintable(m_window->windowTitle()));

        m_engine->setIntervals({.next = 2, .stats = 20, .speed = 200, .timeout = 400});
        child<QLineEdit>("tDir")->setText(m_saveFolder.path());
        m_engine->addKeyword(QStringLiteral("count5"));
        QSignalSpy runOver(m_engine.get(), &HarvestEngine::runOver);
        QVERIFY(m_engine->start());
        QVERIFY(runOver.wait(120000));
        QVERIFY2(text("lKW").startsWith("Done: 1 keyword, 10 images, 0 given up, 0:"),
                 qPrintable(text("lKW")));
        QCOMPARE(squid.requests().size(), site.requests().size());
    }

private:
    void openWindow(const ConnectionFactory &factory
                    = [](QObject *parent) { return new ScriptedConnection(parent); })
    {
        m_window.reset();
        m_engine = std::make_unique<HarvestEngine>(SiteConfiguration(), factory);
        m_window = std::make_unique<FrmMain>(*m_engine);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    static void clearSettings()
    {
        QSettings(QStringLiteral("Coalvesper"), QStringLiteral("Coalvesper")).clear();
    }

    template<typename T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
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

    QTemporaryDir m_home;
    QTemporaryDir m_saveFolder;
    QList<QUrl> m_opened;
    std::unique_ptr<HarvestEngine> m_engine;
    std::unique_ptr<FrmMain> m_window;
};

MOSSCATCH_TEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
