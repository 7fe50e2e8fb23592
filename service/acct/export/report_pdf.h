#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <future>
#include <optional>
#include <vector>

class QIODevice;

// Printable reports as PDF through cairo and pango, with a subset of the CJK font embedded, so any
// reader shows the Chinese text. Every report is drawn on one thread of this library's own, in the
// order asked; the caller waits for its own.
namespace report_pdf {

// One report: its heading, the line under it and a grid of cells. A row marked `total` is drawn
// bold on a tinted band.
struct Table {
    QString title;
    QString subtitle;
    QStringList headings;
    // Per column: true for right-aligned (amounts).
    QList<bool> rightAligned;
    // Per column: relative widths.
    QList<int> widths;
    std::vector<QStringList> rows;
    std::vector<bool> totals;
};

struct Cover {
    QString heading;
    // Label and value lines ("个体户名称", …), in order.
    QList<std::pair<QString, QString>> fields;
    // A warning line under the fields; none when empty.
    QString notice;
    // The signature places ("业主", …).
    QStringList signatures;
};

struct Document {
    QString title;
    Cover cover;
    std::vector<Table> tables;
};

// How many rows of a table fit one page.
int rowsPerPage();
// The pages the document takes: the cover, then each table over as many pages as its rows need.
int pageCount(const Document& document);

// Writes the PDF to `out`; the number of pages, or none when writing failed. No text is cut: a
// label or cell wider than its place is set smaller, a cover value wraps.
std::optional<int> render(const Document& document, QIODevice& out);

// One text as drawn: what pango laid out, whether pango cut it with an ellipsis, its width and
// the width it was given in points, and its number of lines.
struct DrawnText {
    QString text;
    bool ellipsized = false;
    double width = 0;
    double room = 0;
    int lines = 1;
};
// Renders like render() into `out` and answers every text drawn, in order.
std::vector<DrawnText> drawnTexts(const Document& document, QIODevice& out);

// The fonts and their layout set-up, made ready on the drawing thread from construction on (a report
// drawn there and thrown away), so that not even the first report after a start waits for them;
// the destructor waits for it. A report that comes first waits for the set-up under way.
class Preparation {
public:
    Preparation();
    ~Preparation();
    Preparation(const Preparation&) = delete;
    Preparation& operator=(const Preparation&) = delete;
    // Returns once the fonts are ready.
    void wait();

private:
    std::future<void> ready_;
};

// How many font set-ups have been made so far (the drawing thread makes one and keeps it).
int fontSetupsMade();

}  // namespace report_pdf
