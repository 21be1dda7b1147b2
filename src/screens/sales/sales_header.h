#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

// The sales page's header: the title, the branch chip, the search field with its F2 badge, the
// connection indicator, the alerts bell with its count and the user chip. The title, the branch
// chip, the connection text and the user's name give way as the window narrows. It redraws only
// when asked and tells the page through its actions.
class SalesHeader final : public QFrame {
public:
    struct Actions {
        std::function<void(const QString &text)> searchChanged; // the search text changed
        std::function<void()> searchSelectionChanged;           // the search's selection changed
        std::function<void()> showAlerts;                       // the bell
        std::function<void()> showSession;                      // the user chip
    };
    explicit SalesHeader(Actions actions, QWidget *parent = nullptr);

    // The page's search field (F2, Ctrl+K).
    QLineEdit *searchField() const { return _searchField; }
    // Sets the search text unless it is already the field's (typing stands otherwise).
    void setSearchText(const QString &text);
    // The connection indicator and the bell's badge (hidden at no alert).
    void redraw(bool online, int alertCount);
    // Shows or hides the parts that give way, for a window `windowWidth` pixels wide.
    void applyWidth(int windowWidth);

private:
    Actions _actions;

    QWidget *_title = nullptr;
    QWidget *_branchChip = nullptr;
    QLineEdit *_searchField = nullptr;
    QFrame *_connectionDot = nullptr;
    QLabel *_connectionText = nullptr;
    QLabel *_bellBadge = nullptr;
    QWidget *_userName = nullptr;
};
