#include "service/acct/export/report_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace report_pdf {

namespace {

// A4 in points.
constexpr double kPageWidth = 595.0;
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 56.0;
constexpr double kRowHeight = 22.0;
constexpr double kTableTop = 130.0;
constexpr double kFooterTop = kPageHeight - 40.0;
// Noto Sans CJK first; WenQuanYi when it is missing.
constexpr const char* kFamily = "Noto Sans CJK SC, WenQuanYi Micro Hei";

struct Writer {
    QIODevice* out;
    bool failed = false;
};

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* writer = static_cast<Writer*>(closure);
    if (writer->out->write(reinterpret_cast<const char*>(data), length) != qint64(length)) {
        writer->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// While set (by drawnTexts), every text drawn is noted here; one render runs on one thread.
thread_local std::vector<DrawnText>* tDrawn = nullptr;

// Every report is drawn on this one thread, in turn, with the one font map it keeps. Pango's own
// default font map is one per thread, and a new one loads and matches the fonts anew. And for every
// PDF cairo copies the CJK font's whole glyph table (some 16 MB a weight) into memory it allocates
// and frees again: drawn on request threads that memory came fresh from the system page by page
// each time, while this thread's allocator keeps it from one report to the next.
class RenderThread {
public:
    static RenderThread& instance() {
        static RenderThread thread;
        return thread;
    }
    // Queues `work` behind the work already queued; the future is ready once it has run.
    std::future<void> post(std::function<void()> work) {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }
    // Runs `work` on the thread and returns once it has (at once when called from the thread).
    void run(std::function<void()> work) {
        if (std::this_thread::get_id() == thread_.get_id()) {
            work();
            return;
        }
        post(std::move(work)).get();
    }
    // The fonts; only on the thread.
    PangoFontMap* fontMap() {
        if (!map_) {
            map_ = pango_cairo_font_map_new();
            made_.fetch_add(1);
        }
        return map_;
    }
    int made() const { return made_.load(); }

private:
    RenderThread() : thread_([this] { loop(); }) {}
    ~RenderThread() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void loop() {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) break;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        if (map_) g_object_unref(map_);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
    PangoFontMap* map_ = nullptr;
    std::atomic<int> made_{0};
    std::thread thread_;
};

// The layout context of the render under way, from the thread's font map.
thread_local PangoContext* tContext = nullptr;

Layout reportPdfLayout(const QByteArray& utf8, double size, bool bold) {
    Layout layout(pango_layout_new(tContext));
    PangoFontDescription* font = pango_font_description_from_string(kFamily);
    pango_font_description_set_size(font, int(size * PANGO_SCALE));
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), utf8.constData(), int(utf8.size()));
    return layout;
}

// Draws text at (x, y) in a box `width` wide, in `size` points, and answers the height drawn.
// Nothing is ever cut: `wrap` breaks it into lines; otherwise a text wider than the box is set
// smaller until it fits on its one line, and only one that still does not fit at the smallest
// size is broken into lines.
double reportPdfText(cairo_t* cr, const QString& value, double x, double y, double width, double size,
                     bool bold = false, PangoAlignment align = PANGO_ALIGN_LEFT, bool wrap = false) {
    constexpr double kSmallest = 6.0;
    const QByteArray utf8 = value.toUtf8();
    Layout layout = reportPdfLayout(utf8, size, bold);
    int w = 0;
    int h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    double natural = double(w) / PANGO_SCALE;
    if (!wrap && natural > width && size > kSmallest) {
        size = std::max(kSmallest, size * width / natural * 0.98);
        layout = reportPdfLayout(utf8, size, bold);
        pango_layout_get_size(layout.get(), &w, &h);
        natural = double(w) / PANGO_SCALE;
    }
    double left = x;
    if (wrap || natural > width) {
        pango_layout_set_width(layout.get(), int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout.get(), align);
    } else if (align == PANGO_ALIGN_RIGHT) {
        left = x + width - natural;
    } else if (align == PANGO_ALIGN_CENTER) {
        left = x + (width - natural) / 2;
    }
    cairo_move_to(cr, left, y);
    pango_cairo_show_layout(cr, layout.get());
    pango_layout_get_size(layout.get(), &w, &h);
    if (tDrawn) {
        tDrawn->push_back({QString::fromUtf8(pango_layout_get_text(layout.get())),
                           bool(pango_layout_is_ellipsized(layout.get())), double(w) / PANGO_SCALE, width,
                           pango_layout_get_line_count(layout.get())});
    }
    return double(h) / PANGO_SCALE;
}

// A label drawn on one line at its own width; answers that width.
double reportPdfLabel(cairo_t* cr, const QString& value, double x, double y, double size) {
    const QByteArray utf8 = value.toUtf8();
    const Layout layout = reportPdfLayout(utf8, size, false);
    int w = 0;
    int h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    const double width = double(w) / PANGO_SCALE;
    if (tDrawn)
        tDrawn->push_back({value, bool(pango_layout_is_ellipsized(layout.get())), width, width,
                           pango_layout_get_line_count(layout.get())});
    return width;
}

void footer(cairo_t* cr, int page, int pages) {
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    reportPdfText(cr, QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pages), kMargin, kFooterTop,
                  kPageWidth - 2 * kMargin, 9, false, PANGO_ALIGN_CENTER);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

void drawCover(cairo_t* cr, const Cover& cover, int pages) {
    const double width = kPageWidth - 2 * kMargin;
    cairo_set_source_rgb(cr, 0, 0, 0);
    reportPdfText(cr, cover.heading, kMargin, 150, width, 26, true, PANGO_ALIGN_CENTER);
    double y = 260;
    for (const auto& [label, value] : cover.fields) {
        // The value moves right of a label longer than its column, never over it.
        const double labelEnd =
            kMargin + 40 + reportPdfLabel(cr, label + QStringLiteral("："), kMargin + 40, y, 13);
        const double valueX = std::max(kMargin + 160, labelEnd + 6);
        y += reportPdfText(cr, value, valueX, y, kMargin + width - 40 - valueX, 13, false, PANGO_ALIGN_LEFT,
                           true) +
             14;
    }
    if (!cover.notice.isEmpty()) {
        cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
        y += reportPdfText(cr, cover.notice, kMargin + 40, y + 6, width - 80, 12, true) + 20;
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    y = std::max(y + 30, 560.0);
    for (const QString& slot : cover.signatures) {
        const double labelEnd =
            kMargin + 40 + reportPdfLabel(cr, slot + QStringLiteral("（签名盖章）："), kMargin + 40, y, 12);
        cairo_move_to(cr, std::max(kMargin + 240, labelEnd + 8), y + 16);
        cairo_line_to(cr, kMargin + width - 40, y + 16);
        cairo_set_line_width(cr, 0.6);
        cairo_stroke(cr);
        y += 40;
    }
    footer(cr, 1, pages);
}

void drawTablePage(cairo_t* cr, const Table& table, size_t from, size_t to, int page, int pages) {
    const double width = kPageWidth - 2 * kMargin;
    reportPdfText(cr, table.title, kMargin, 60, width, 18, true, PANGO_ALIGN_CENTER);
    reportPdfText(cr, table.subtitle, kMargin, 96, width, 10, false, PANGO_ALIGN_LEFT);
    int weightSum = 0;
    for (int w : table.widths) weightSum += w;
    QList<double> columns;
    for (int w : table.widths) columns.append(width * w / std::max(weightSum, 1));
    const auto drawRow = [&](const QStringList& cells, double y, bool bold, bool band) {
        if (band) {
            cairo_set_source_rgb(cr, 0.93, 0.95, 0.93);
            cairo_rectangle(cr, kMargin, y, width, kRowHeight);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        double x = kMargin;
        for (int c = 0; c < columns.size(); ++c) {
            const bool right = c < table.rightAligned.size() && table.rightAligned[c];
            reportPdfText(cr, cells.value(c), x + 6, y + 4, columns[c] - 12, 10, bold,
                          right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
            x += columns[c];
        }
        cairo_set_line_width(cr, 0.5);
        cairo_rectangle(cr, kMargin, y, width, kRowHeight);
        cairo_stroke(cr);
        x = kMargin;
        for (int c = 0; c + 1 < columns.size(); ++c) {
            x += columns[c];
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x, y + kRowHeight);
            cairo_stroke(cr);
        }
    };
    double y = kTableTop;
    drawRow(table.headings, y, true, true);
    y += kRowHeight;
    for (size_t i = from; i < to; ++i) {
        const bool total = i < table.totals.size() && table.totals[i];
        drawRow(table.rows[i], y, total, total);
        y += kRowHeight;
    }
    footer(cr, page, pages);
}

int pagesOf(const Table& table) {
    const int perPage = rowsPerPage();
    return std::max(1, int((table.rows.size() + size_t(perPage) - 1) / size_t(perPage)));
}

}  // namespace

int rowsPerPage() { return int((kFooterTop - 20 - kTableTop) / kRowHeight) - 1; }

int pageCount(const Document& document) {
    int pages = 1;
    for (const Table& table : document.tables) pages += pagesOf(table);
    return pages;
}

namespace {

std::optional<int> renderHere(const Document& document, QIODevice& out) {
    Writer writer{&out};
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(&writeChunk, &writer, kPageWidth, kPageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    const QByteArray title = document.title.toUtf8();
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "moss_service");
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = pango_font_map_create_context(RenderThread::instance().fontMap());
    pango_cairo_update_context(cr, context);
    tContext = context;
    const int pages = pageCount(document);
    drawCover(cr, document.cover, pages);
    cairo_show_page(cr);
    int page = 2;
    const size_t perPage = size_t(rowsPerPage());
    for (const Table& table : document.tables) {
        size_t from = 0;
        do {
            const size_t to = std::min(table.rows.size(), from + perPage);
            drawTablePage(cr, table, from, to, page++, pages);
            cairo_show_page(cr);
            from = to;
        } while (from < table.rows.size());
    }
    tContext = nullptr;
    g_object_unref(context);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!drawn || !finished || writer.failed) return std::nullopt;
    return pages;
}

// A report shaped as the real ones: the cover and a table page with a total row, so every size and
// weight the layout sets, with the digits and signs of amounts and dates and words reports use.
Document warmUpDocument() {
    Document document;
    document.title = QStringLiteral("会计报表");
    document.cover.heading = QStringLiteral("会计报表");
    document.cover.fields = {{QStringLiteral("名称地址"), QStringLiteral("年月日 0123456789 ，。、；（）")}};
    document.cover.notice = QStringLiteral("（未结账，数据可能变动）");
    document.cover.signatures = {QStringLiteral("业主（签名盖章）：")};
    Table table;
    table.title = QStringLiteral("资产负债表");
    table.subtitle = QStringLiteral("编制单位：单位：元");
    table.headings = {QStringLiteral("项目"), QStringLiteral("行次"), QStringLiteral("本年累计金额")};
    table.rightAligned = {false, false, true};
    table.widths = {3, 1, 2};
    table.rows = {{QStringLiteral("货币资金应收账款存货固定资产负债所有者权益营业收入成本费用税利润"),
                   QStringLiteral("1"), QStringLiteral("-1,234,567.89")},
                  {QStringLiteral("合计"), QStringLiteral("2"), QStringLiteral("0.00")}};
    table.totals = {false, true};
    document.tables.push_back(table);
    return document;
}

}  // namespace

std::vector<DrawnText> drawnTexts(const Document& document, QIODevice& out) {
    std::vector<DrawnText> drawn;
    RenderThread::instance().run([&] {
        tDrawn = &drawn;
        renderHere(document, out);
        tDrawn = nullptr;
    });
    return drawn;
}

std::optional<int> render(const Document& document, QIODevice& out) {
    std::optional<int> pages;
    RenderThread::instance().run([&] { pages = renderHere(document, out); });
    return pages;
}

Preparation::Preparation()
    : ready_(RenderThread::instance().post([] {
          // Fontconfig's set-up, the CJK font's faces, their glyphs at the layout's sizes and the
          // memory cairo copies the font's tables into: loaded, and kept for the first report.
          QBuffer discarded;
          discarded.open(QIODevice::WriteOnly);
          renderHere(warmUpDocument(), discarded);
      })) {}

Preparation::~Preparation() {
    wait();
}

void Preparation::wait() {
    if (ready_.valid()) ready_.wait();
}

int fontSetupsMade() {
    return RenderThread::instance().made();
}

}  // namespace report_pdf
