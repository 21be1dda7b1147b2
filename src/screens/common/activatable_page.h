#pragma once

#include "core/observable_value.h"
#include "screens/common/page.h"

#include <QWidget>

// A page of the main layout that follows the shared active-page value: from its construction to
// its end it listens to the value and runs activated() whenever the value becomes its own index
// (not on construction, and not again while the value stays). Pages of later features derive from
// it or copy the pattern.
class ActivatablePage : public QWidget {
    Q_OBJECT
public:
    // `activeIndexNotifier` may be null (the page then never reloads on its own); it must outlive
    // the page or be replaced with setActiveIndexNotifier first.
    ActivatablePage(Page page, ObservableValue<int> *activeIndexNotifier, QWidget *parent = nullptr);

    int pageIndex() const { return _pageIndex; }
    // Moves the listener to another value (or none).
    void setActiveIndexNotifier(ObservableValue<int> *notifier);
    // True while the value names this page; always true without a value.
    bool isActivePage() const;
    // How often activated() ran: what tests watch.
    int reloadCount() const { return _reloadCount; }

protected:
    // The page's reload hook; runs inside the page switch, before it returns.
    virtual void activated() = 0;
    // Every change of the value (the page "rebuilds").
    virtual void activeIndexChanged(int index) { Q_UNUSED(index); }

private:
    int _pageIndex;
    ObservableValue<int> *_notifier = nullptr;
    Subscription _subscription;
    int _reloadCount = 0;
};

// The body of a page whose feature is not built yet: its title and one line under it.
void buildPlaceholderBody(QWidget *page, const QString &title, char16_t icon);
