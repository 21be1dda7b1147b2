#pragma once

#include <QRgb>
#include <QString>

class QFrame;
class QVBoxLayout;

// A dialog card of the sales page: its frame on `fill` and its column with the dialogs' margins.
QFrame *salesDialogCard(const QString &objectName, QRgb fill, QVBoxLayout **column);
