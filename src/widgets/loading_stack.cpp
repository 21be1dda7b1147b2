/*
 * A stacked widget whose first page is the spinner page built by the constructor, so it always
 * opens on loading. setContent and setEmpty add later pages, and the show methods switch among
 * them. showContent and showEmpty do nothing until their page exists, so setLoading(false) before
 * setContent leaves the current page as it is. isLoading only compares the current page with the
 * spinner page.
 */
#include "widgets/loading_stack.h"

#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;

LoadingStack::LoadingStack(const Look &look, QWidget *parent) : QStackedWidget(parent)
{
    // When bare, the spinner itself is the page, so boxHeight and alignment are not used.
    if (look.bare) {
        _spinner = new UiKit::Spinner(look.diameter, look.stroke, this);
        _spinnerPage = _spinner;
    } else {
        _spinnerPage = new QWidget(this);
        // A boxHeight of zero or less leaves the page's height free.
        if (look.boxHeight > 0)
            _spinnerPage->setFixedHeight(look.boxHeight);
        auto *column = new QVBoxLayout(_spinnerPage);
        _spinner = new UiKit::Spinner(look.diameter, look.stroke, _spinnerPage);
        column->addWidget(_spinner, 0, look.alignment);
    }
    // A QStackedWidget makes the first page added its current one, which is why the stack starts
    // on the spinner.
    addWidget(_spinnerPage);
}

void LoadingStack::setContent(QWidget *content)
{
    _content = content;
    addWidget(content);
}

void LoadingStack::setEmpty(const Empty &empty)
{
    _emptyPage = new QWidget(this);
    auto *column = new QVBoxLayout(_emptyPage);
    // The stretches above and below keep the icon and the text together in the vertical middle.
    column->addStretch();
    column->addWidget(UiKit::iconLabel(empty.icon, empty.iconSize, Colors::borderStrong, _emptyPage), 0,
                      Qt::AlignCenter);
    _emptyText = UiKit::label(QString(), empty.textSize, empty.textWeight, Colors::caption, _emptyPage);
    _emptyText->setAlignment(Qt::AlignCenter);
    column->addWidget(_emptyText);
    column->addStretch();
    addWidget(_emptyPage);
}

void LoadingStack::showLoading() { setCurrentWidget(_spinnerPage); }

void LoadingStack::showContent()
{
    if (_content)
        setCurrentWidget(_content);
}

void LoadingStack::showEmpty(const QString &text)
{
    // Without setEmpty there is no page and no label to fill, so the call changes nothing.
    if (!_emptyPage)
        return;
    _emptyText->setText(text);
    setCurrentWidget(_emptyPage);
}

void LoadingStack::setLoading(bool loading)
{
    if (loading)
        showLoading();
    else
        showContent();
}

bool LoadingStack::isLoading() const { return currentWidget() == _spinnerPage; }
