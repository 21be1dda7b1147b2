#pragma once

#include <QStackedWidget>

class QLabel;

namespace UiKit {
class Spinner;
}

// A place that shows a spinner while its content loads, the content once loaded and, where the
// page has one, a centred icon and text when there is nothing to show. It starts on the spinner.
class LoadingStack final : public QStackedWidget {
public:
    struct Look {
        int diameter = 40;
        qreal stroke = 4;
        // The spinner is the stack's page itself, drawn in the middle of it, rather than
        // centred in a page of its own.
        bool bare = false;
        Qt::Alignment alignment = Qt::AlignCenter;
        int boxHeight = 0; // a fixed height of the spinner's page; 0 for none
    };
    // The empty state: an icon over the text, both centred in the stack.
    struct Empty {
        char16_t icon = 0;
        int iconSize = 56;
        int textSize = 14;
        int textWeight = 500;
    };

    explicit LoadingStack(QWidget *parent = nullptr) : LoadingStack(Look{}, parent) {}
    explicit LoadingStack(const Look &look, QWidget *parent = nullptr);

    // The page shown once loaded; the stack takes it.
    void setContent(QWidget *content);
    // Gives the stack its empty state; its text is set by showEmpty().
    void setEmpty(const Empty &empty);

    void showLoading();
    void showContent();
    void showEmpty(const QString &text);
    void setLoading(bool loading);
    bool isLoading() const;

    UiKit::Spinner *spinner() const { return _spinner; }
    // The spinner's page (the spinner itself when bare).
    QWidget *spinnerPage() const { return _spinnerPage; }
    QWidget *content() const { return _content; }
    // Null until setEmpty().
    QLabel *emptyText() const { return _emptyText; }

private:
    UiKit::Spinner *_spinner = nullptr;
    QWidget *_spinnerPage = nullptr;
    QWidget *_content = nullptr;
    QWidget *_emptyPage = nullptr;
    QLabel *_emptyText = nullptr;
};
