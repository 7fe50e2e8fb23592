#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QString>
#include <QStringList>

// How far a name reads alike with the other names of its folder: the longest start and the
// longest end it shares with any of them, in characters; and the shortest run [runFrom, runTo)
// that differs from every other name in at least one place (names of one length compared from their
// start, others from their end; none: -1), where names made alike differ ("第001号" among "…第150号…").
struct SharedWithNeighbours {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype runFrom = -1;
    qsizetype runTo = -1;
    bool operator==(const SharedWithNeighbours&) const = default;
};

// What each of `names` (all different) shares with the others. In sorted order a name shares the
// longest start with one beside it; its end likewise, among the names read backwards.
QHash<QString, SharedWithNeighbours> sharedWithNeighbours(QStringList names);

// `text` within `width` pixels of `metrics`: whole when it fits, else shortened with "…" so that it
// stays told apart from the names it reads like (`shared`), whole characters only:
// - the end is kept, from the character before the end it shares with another name on ("2026年…
//   第101份）最终版本.txt"), and the start takes what is left; without a shared end, three quarters
//   of the room;
// - when that end does not fit, the start up to and with its first character unlike the others'
//   is kept instead, and the end takes what is left;
// - when neither fits, the run that tells it from every other name (`runFrom`, `runTo`;
//   else from its first character unlike the start it shares to the character before the end it
//   shares) stands between two "…", with as much of the start and of the end as the room leaves
//   ("2026…第101号…版本.txt");
// - when not even that run fits, the end, as without a shared end.
// Empty when not even "…" fits.
QString elidedKeepingTheEnd(const QFontMetrics& metrics, const QString& text, int width,
                            SharedWithNeighbours shared = {});
