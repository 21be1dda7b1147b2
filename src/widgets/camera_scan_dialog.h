#pragma once

#include "widgets/dialog_card.h"

#include <functional>

class QLineEdit;
class QPushButton;
class QVariantAnimation;

// The manual barcode entry card, shown with DialogHost::show and not awaited for a result. The
// code field has the focus from the moment the card is shown, so a keyboard-wedge scanner types
// into it and its closing Enter submits. Each submission calls onCode synchronously with the
// trimmed, non-empty code, then empties the field and gives it the focus again; the card never
// closes itself after a code (the opener closes it from onCode when it wants to). The close
// button, Escape and a tap outside close it without calling onCode. No button is an auto-default.
class CameraScanDialog final : public DialogCard {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString &code)>;

    explicit CameraScanDialog(Callback onCode, QWidget *parent = nullptr);

    QLineEdit *codeField() const { return _codeField; }
    QPushButton *submitButton() const { return _submitButton; }
    QPushButton *closeButton() const { return _closeButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _submitCode();
    QWidget *_buildScanPanel();

    Callback _onCode;
    QLineEdit *_codeField;
    QPushButton *_submitButton = nullptr;
    QPushButton *_closeButton = nullptr;
    QVariantAnimation *_animationController = nullptr;
};
