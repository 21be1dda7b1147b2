/*
 * A fixture for directory pages, built on PageTest. SetUp points the dialog host at the fixture's
 * window and the print sink at a capturing sink, then takes the services. TearDown undoes this in
 * reverse order, and deletes the page only after its dialogs are closed. A subclass passes its
 * page index, builds its page and hands it to show. After that, reactivate makes the page reload,
 * text and listNames read widgets by object name, and storeSql changes the store's file through a
 * separate sqlite connection.
 */
#pragma once

#include "page_test.h"
#include "services/print_sink.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

#include <sqlite3.h>

// A directory page over the real store, with its dialogs over the fixture's window.
class DirectoryPageTest : public PageTest {
protected:
    // Starts at the page's own index, so a page built on it begins as the active page.
    ObservableValue<int> activeIndex;
    CapturingPrintSink sink;
    // Owned by the fixture: show sets it and TearDown deletes it.
    QWidget *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        // Both hooks are global, so they are set before any page is built and cleared in TearDown
        // before the base teardown runs.
        DialogHost::setHostWindow(&window);
        PrintSink::setCurrent(&sink);
        sets = services();
        window.resize(1366, 768);
    }
    void TearDown() override
    {
        // Dialogs are closed before the page they belong to is deleted.
        closeDialogs(&window);
        delete page;
        PrintSink::setCurrent(nullptr);
        DialogHost::setHostWindow(nullptr);
        PageTest::TearDown();
    }
    explicit DirectoryPageTest(int pageIndex) : activeIndex(pageIndex), _pageIndex(pageIndex) {}
    // Another page, then this one again: the page reloads.
    void reactivate()
    {
        // Any index other than the page's own counts as another page; the +1 only has to differ.
        activeIndex.setValue(_pageIndex + 1);
        activeIndex.setValue(_pageIndex);
    }
    void show(QWidget *built)
    {
        page = built;
        // The page is sized to the window (1366×768 from SetUp) before the window shows, so its
        // first layout is at that size.
        page->resize(window.size());
        window.show();
    }

    QString text(const QString &labelName, QWidget *in = nullptr) const
    {
        // Searches `in` when it is given, the page otherwise; a missing label yields "<no label>",
        // so the failure shows as a mismatched text.
        auto *l = (in ? in : page)->findChild<QLabel *>(labelName);
        return l ? l->text() : QStringLiteral("<no label>");
    }
    QStringList listNames(const QString &listName)
    {
        QStringList names;
        // Reads the display text of column 0 row by row, so the names come in the list's order.
        auto *model = find<QListView>(listName)->model();
        for (int i = 0; i < model->rowCount(); ++i)
            names << model->index(i, 0).data().toString();
        return names;
    }
    // Runs `sql` on the store from a second connection (triggers that make the store refuse).
    void storeSql(const char *sql)
    {
        sqlite3 *raw = nullptr;
        // An ASSERT here only returns from storeSql; the test goes on.
        ASSERT_EQ(sqlite3_open(store().filePath().toUtf8().constData(), &raw), SQLITE_OK);
        char *error = nullptr;
        // On failure, sqlite's own error text is added to the message.
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }

private:
    int _pageIndex;
};
