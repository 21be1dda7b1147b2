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
    ObservableValue<int> activeIndex;
    CapturingPrintSink sink;
    QWidget *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        DialogHost::setHostWindow(&window);
        PrintSink::setCurrent(&sink);
        sets = services();
        window.resize(1366, 768);
    }
    void TearDown() override
    {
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
        activeIndex.setValue(_pageIndex + 1);
        activeIndex.setValue(_pageIndex);
    }
    void show(QWidget *built)
    {
        page = built;
        page->resize(window.size());
        window.show();
    }

    template <typename T = QWidget> T *find(const QString &name, QWidget *in = nullptr) const
    {
        T *w = (in ? in : page)->findChild<T *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    QString text(const QString &labelName, QWidget *in = nullptr) const
    {
        auto *l = (in ? in : page)->findChild<QLabel *>(labelName);
        return l ? l->text() : QStringLiteral("<no label>");
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void click(const QString &name, QWidget *in = nullptr) { click(find<QAbstractButton>(name, in)); }
    // Types `typed` into a field as key presses (non-ASCII characters as the events' text).
    static void type(QWidget *field, const QString &typed)
    {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->selectAll();
        if (auto *area = qobject_cast<QPlainTextEdit *>(field))
            area->selectAll();
        for (QChar ch : typed) {
            QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0, Qt::NoModifier,
                            QString(ch));
            QCoreApplication::sendEvent(field, &press);
        }
    }
    void typeIn(const QString &name, const QString &typed, QWidget *in = nullptr)
    {
        type(find<QWidget>(name, in), typed);
    }
    // Clicks row `row` of the list view `listName`.
    void tapRow(const QString &listName, int row)
    {
        auto *list = find<QListView>(listName);
        const QModelIndex index = list->model()->index(row, 0);
        ASSERT_TRUE(index.isValid()) << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    QStringList listNames(const QString &listName)
    {
        QStringList names;
        auto *model = find<QListView>(listName)->model();
        for (int i = 0; i < model->rowCount(); ++i)
            names << model->index(i, 0).data().toString();
        return names;
    }
    // Runs `sql` on the store from a second connection (triggers that make the store refuse).
    void storeSql(const char *sql)
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(store().filePath().toUtf8().constData(), &raw), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }

private:
    int _pageIndex;
};
