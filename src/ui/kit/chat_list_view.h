#pragma once

#include <QListView>
#include <QPointer>

class QFont;
class QThreadPool;

// A chat's list of bubbles with a strip along its right edge, between the bubbles and the scroll
// bar, for the round buttons that scroll to the top and to the end: kept in it, they sit beside
// the bubbles and never cover a message, the last one included.
class ChatListView : public QListView {
    Q_OBJECT
public:
    explicit ChatListView(int stripWidth, QWidget* parent = nullptr);

    // The strip, in the view's own coordinates.
    QRect buttonStrip() const;
    // Keeps `buttons` (children of the view or of one of its ancestors) in the strip, centred
    // across it and stacked upwards from `bottomGap` above the list's bottom edge, `spacing` apart:
    // the first of them lowest.
    void keepInStrip(QList<QWidget*> buttons, int bottomGap, int spacing);
    // Places them again (after they changed size).
    void placeStripButtons();

    // The one thread, of the lowest priority, that measures the texts of chat rows off the event
    // loop: a long conversation's measuring never takes the processors the event loop needs.
    static QThreadPool* measuringPool();

    // What a guess of a text's wrapped size needs of its font.
    struct TextMetrics {
        explicit TextMetrics(const QFont& font);
        int wide = 0;    // a CJK character's advance
        int narrow = 1;  // the font's average character width
        int line = 0;    // the line spacing
    };
    // The size `text` wraps to within `width`, guessed from its characters (wide ones and the
    // rest, each paragraph on lines of its own) without laying it out: for rows whose texts are
    // not measured yet.
    static QSize estimateWrappedText(const QString& text, const TextMetrics& metrics, int width);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    int stripWidth_;
    QList<QPointer<QWidget>> buttons_;
    int bottomGap_ = 0;
    int spacing_ = 0;
};
