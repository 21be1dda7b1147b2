#pragma once

#include "till_session.h"

#include <QStringList>
#include <gtest/gtest.h>

// Runs `body` on a till started on a store seeded with `seed`; a failed step is reported with
// what the store held then.
template <typename Body> void onTill(TillSession &till, const QStringList &seed, Body body)
{
    try {
        till.start(seed);
        body();
    } catch (const StepFailed &failure) {
        QString store;
        try {
            store = till.quitAndReadStore();
        } catch (const StepFailed &unreadable) {
            store = QString::fromStdString(unreadable.what());
        }
        FAIL() << failure.what() << "\nThe store then held:\n" << store.toStdString();
    }
}

template <typename Body> void onTill(TillSession &till, Body body) { onTill(till, QStringList(), std::move(body)); }
