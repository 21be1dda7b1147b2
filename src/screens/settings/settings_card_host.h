#pragma once

#include "widgets/snackbar.h"

#include <QString>

#include <functional>

// What a card of the settings page asks of the page around it: the page's one loading state (the
// spinner that hides every card while a load or a save runs) and its short messages.
class SettingsCardHost {
public:
    virtual bool isLoading() const = 0;
    virtual void setLoading(bool loading) = 0;
    // The page's short messages: the shared snackbar for 2 seconds.
    virtual void showToast(const QString &message, Snackbar::Kind kind) = 0;

    // Runs `write` behind the loading state and reports the outcome: `saved`, or `failure`
    // followed by the reason. Returns whether `write` completed.
    bool writePreferences(const std::function<void()> &write, const QString &saved, const QString &failure);

protected:
    ~SettingsCardHost() = default;
};
