#include "ui/kit/elided_file_name.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>

namespace {

const QString kEllipsis = QStringLiteral("…");

// The characters two texts share from their start.
qsizetype sharedStart(const QString& a, const QString& b) {
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype shared = 0;
    while (shared < most && a.at(shared) == b.at(shared)) ++shared;
    return shared;
}

// A text's whole characters: where each begins, and its end.
class Characters {
public:
    explicit Characters(const QString& text) : size_(text.size()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) bounds_.append(at);
    }
    const QList<qsizetype>& bounds() const { return bounds_; }
    // Where the character holding `at` begins (0 before the text).
    qsizetype startOf(qsizetype at) const {
        qsizetype start = 0;
        for (const qsizetype b : bounds_)
            if (b <= at) start = b;
        return start;
    }
    // Where the character holding `at` ends (the text's end past it).
    qsizetype endOf(qsizetype at) const {
        for (const qsizetype b : bounds_)
            if (b > at) return b;
        return size_;
    }
    // The boundary before / after `at`, or `at` itself at the text's ends.
    qsizetype before(qsizetype at) const { return at <= 0 ? 0 : startOf(at - 1); }
    qsizetype after(qsizetype at) const { return at >= size_ ? size_ : endOf(at); }

private:
    QList<qsizetype> bounds_;
    qsizetype size_;
};

// The run [from, to) shown between the start up to `head` and the end from `tail` on, each cut
// off by "…" where something stands between them.
QString joined(const QString& text, qsizetype head, qsizetype from, qsizetype to, qsizetype tail) {
    return text.left(head) + (head < from ? kEllipsis : QString()) + text.mid(from, to - from) +
           (to < tail ? kEllipsis : QString()) + text.mid(tail);
}

// The name told apart by the run where it differs from the names beside it, [from, to), with as
// much of its end (up to half of what the run leaves) and then of its start as fits, the run then
// widened into what is still left; none when the run alone does not fit.
std::optional<QString> aroundTheTellingRun(const QFontMetrics& metrics, const QString& text, int width,
                                           const Characters& chars, qsizetype from, qsizetype to) {
    const auto fits = [&](qsizetype head, qsizetype f, qsizetype t, qsizetype tail) {
        return metrics.horizontalAdvance(joined(text, head, f, t, tail)) <= width;
    };
    qsizetype head = 0;
    qsizetype tail = text.size();
    if (!fits(head, from, to, tail)) return std::nullopt;
    const int left = width - metrics.horizontalAdvance(joined(text, head, from, to, tail));
    // The end first (it holds the kind of file), within half of what is left.
    for (qsizetype next = chars.before(tail); next >= to && tail > to; next = chars.before(next)) {
        if (metrics.horizontalAdvance(text.mid(next)) > left / 2 || !fits(head, from, to, next)) break;
        tail = next;
        if (next == 0) break;
    }
    for (qsizetype next = chars.after(head); head < from && next <= from; next = chars.after(next)) {
        if (!fits(next, from, to, tail)) break;
        head = next;
    }
    // What is left widens the run, a character on each side in turn.
    for (bool grew = true; grew;) {
        grew = false;
        if (head < from && fits(head, chars.before(from), to, tail)) {
            from = chars.before(from);
            grew = true;
        }
        if (to < tail && fits(head, from, chars.after(to), tail)) {
            to = chars.after(to);
            grew = true;
        }
    }
    return joined(text, head, from, to, tail);
}

// Whether `name` differs at place `at` from `other`: names of one length compared place by place
// from their start, others from their end (a place `other` has no counterpart for differs).
bool differsAt(const QString& name, const QString& other, qsizetype at) {
    if (other.size() == name.size()) return other.at(at) != name.at(at);
    const qsizetype there = at - (name.size() - other.size());
    return there < 0 || there >= other.size() || other.at(there) != name.at(at);
}

// The shortest run of `name` [from, to) that holds, for each of the `others`, a place where the two
// differ: names made alike (the same start and end about a number) are told apart by that run
// alone. None without others.
std::optional<std::pair<qsizetype, qsizetype>> tellingRun(const QString& name,
                                                          const QList<const QString*>& others) {
    if (others.isEmpty()) return std::nullopt;
    const qsizetype length = name.size();
    // Per other name, how many of its differing places the run [from, to) holds.
    QList<int> held(others.size(), 0);
    qsizetype missing = others.size();
    const auto take = [&](qsizetype at, int step) {
        for (qsizetype k = 0; k < others.size(); ++k) {
            if (!differsAt(name, *others.at(k), at)) continue;
            if (step > 0 && held[k]++ == 0) --missing;
            if (step < 0 && --held[k] == 0) ++missing;
        }
    };
    std::optional<std::pair<qsizetype, qsizetype>> best;
    qsizetype to = 0;
    for (qsizetype from = 0; from < length; ++from) {
        while (missing > 0 && to < length) take(to++, 1);
        if (missing > 0) break;
        if (!best || to - from < best->second - best->first) best = std::make_pair(from, to);
        take(from, -1);
    }
    return best;
}

}  // namespace

QHash<QString, SharedWithNeighbours> sharedWithNeighbours(QStringList names) {
    QHash<QString, SharedWithNeighbours> shared;
    const auto walk = [&shared](QStringList sorted, qsizetype SharedWithNeighbours::*member, bool reversed) {
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            qsizetype most = 0;
            if (i > 0) most = sharedStart(sorted.at(i), sorted.at(i - 1));
            if (i + 1 < sorted.size()) most = std::max(most, sharedStart(sorted.at(i), sorted.at(i + 1)));
            QString name = sorted.at(i);
            if (reversed) std::reverse(name.begin(), name.end());
            shared[name].*member = most;
        }
    };
    walk(names, &SharedWithNeighbours::start, false);
    // A telling run weighs every name against every other, on the event loop at the listing's first
    // paint: past a few hundred names (a download folder) the names keep their start and end only.
    constexpr qsizetype kMostNamesToTell = 400;
    QList<const QString*> all;
    if (names.size() <= kMostNamesToTell)
        for (const QString& name : std::as_const(names)) all.append(&name);
    for (const QString& name : std::as_const(names)) {
        if (all.isEmpty()) break;
        QList<const QString*> others = all;
        others.removeOne(&name);
        if (const auto run = tellingRun(name, others)) {
            SharedWithNeighbours& entry = shared[name];
            entry.runFrom = run->first;
            entry.runTo = run->second;
        }
    }
    for (QString& name : names) std::reverse(name.begin(), name.end());
    walk(names, &SharedWithNeighbours::end, true);
    return shared;
}

QString elidedKeepingTheEnd(const QFontMetrics& metrics, const QString& text, int width,
                            SharedWithNeighbours shared) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const int room = width - metrics.horizontalAdvance(kEllipsis);
    if (room <= 0) return QString();
    const Characters chars(text);
    const QList<qsizetype>& bounds = chars.bounds();
    const auto endFrom = [&](qsizetype at) { return metrics.horizontalAdvance(text.mid(at)); };
    // Where the end that tells the name apart starts: the character before the shared end.
    const qsizetype telling = chars.startOf(text.size() - shared.end - 1);
    int endRoom = room * 3 / 4;
    qsizetype head = -1;
    if (shared.end > 0 && endFrom(telling) <= room) {
        endRoom = std::max(endRoom, endFrom(telling));
    } else if (shared.start > 0) {
        // The start, up to and with the first character unlike the others', when it fits.
        const qsizetype unlike = chars.endOf(shared.start);
        if (metrics.horizontalAdvance(text.left(unlike)) <= room) head = unlike;
        if (head > 0) {
            endRoom = room - metrics.horizontalAdvance(text.left(head));
        } else if (shared.end > 0) {
            // Neither end reaches where the name differs: the run between them does.
            qsizetype from = std::min(chars.startOf(shared.start), telling);
            qsizetype to = chars.endOf(std::max(chars.startOf(shared.start), telling));
            if (shared.runFrom >= 0 && shared.runTo > shared.runFrom && shared.runTo <= text.size()) {
                from = chars.startOf(shared.runFrom);
                to = chars.endOf(shared.runTo - 1);
            }
            if (const std::optional<QString> shown =
                    aroundTheTellingRun(metrics, text, width, chars, from, to))
                return *shown;
        }
    }
    qsizetype tail = text.size();
    for (auto b = bounds.crbegin(); b != bounds.crend(); ++b) {
        if (*b <= std::max<qsizetype>(head, 0) || endFrom(*b) > endRoom) break;
        tail = *b;
    }
    // The longest start beside that end.
    QString shown = kEllipsis + text.mid(tail);
    for (const qsizetype b : bounds) {
        if (b >= tail) break;
        const QString candidate = text.left(b) + kEllipsis + text.mid(tail);
        if (metrics.horizontalAdvance(candidate) > width) break;
        shown = candidate;
    }
    return shown;
}
