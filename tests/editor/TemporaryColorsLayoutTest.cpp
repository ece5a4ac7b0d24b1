#include "support/TestEnvironment.h"

#include "editor/TemporaryColors.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <random>

namespace {

class TemporaryColorsLayoutTest : public QuorvelTest {};

// Four roles in four colours.
const Role roles[] = {Role::keyword, Role::string, Role::number, Role::foreground};
EditorPalette testPalette() {
    EditorPalette palette;
    palette.colors = {{Role::keyword, 0xCC1122},
                      {Role::string, 0x1122CC},
                      {Role::number, 0x11AA22},
                      {Role::foreground, 0x555555}};
    return palette;
}

// The colour of each character of a block (0 where none), as its layout paints it.
std::vector<QRgb> layoutColors(const QTextBlock& block) {
    std::vector<QRgb> out(size_t(block.length()), 0);
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        for (int i = r.start; i < r.start + r.length && i < block.length(); ++i)
            out[size_t(i)] = r.format.foreground().color().rgb();
    return out;
}

// The same from the runs (which may join or split ranges differently).
std::vector<QRgb> expectedColors(const TemporaryColors& colors, const QTextBlock& block) {
    const std::vector<TemporaryColors::Run>& runs = colors.runs();
    const int start = block.position();
    const int end = start + block.length();
    std::vector<QRgb> out(size_t(block.length()), 0);
    for (const TemporaryColors::Run& r : runs)
        for (int i = std::max(r.start, start); i < std::min(r.end, end); ++i)
            out[size_t(i - start)] = colors.colorOf(r.role).rgb();
    return out;
}

} // namespace

// Colours are rewritten only in the blocks whose runs changed; after any mix of
// edits, undos and re-colourings of parts or all of the text, every block's
// layout still holds exactly the runs over it.
TEST_F(TemporaryColorsLayoutTest, EveryBlockHoldsItsRunsAfterRandomEditsAndRecolourings) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("alpha beta\ngamma\n\ndelta epsilon zeta\n").repeated(40));
    TemporaryColors colors(&doc);
    colors.setPalette(testPalette());
    colors.setDefaultRole(Role::foreground);
    std::mt19937 random(1216);
    std::vector<TemporaryColorSpan> spans;
    auto recolour = [&](bool everywhere) {
        const int length = doc.characterCount() - 1;
        if (everywhere || spans.empty()) {
            spans.clear();
            for (int at = 0; at < length;) {
                const int run = 1 + int(random() % 12);
                spans.push_back({at, std::min(run, length - at), roles[random() % 4]});
                at += run + int(random() % 3);
            }
        } else {
            // Change a few spans in one place, as a pass after a keystroke does.
            const size_t first = random() % spans.size();
            for (size_t i = first; i < std::min(spans.size(), first + 3); ++i)
                spans[i].role = roles[random() % 4];
            if (random() % 3 == 0)
                spans.erase(spans.begin() + long(first));
            for (TemporaryColorSpan& s : spans)
                s.length = std::clamp(s.length, 0, std::max(length - s.location, 0));
        }
        colors.setForegrounds(spans);
    };
    const QString insertions[] = {QStringLiteral("x"), QStringLiteral("\n"),
                                  QStringLiteral("word\nmore\n"), QStringLiteral("  ")};
    recolour(true);
    for (int step = 0; step < 400; ++step) {
        const int length = doc.characterCount() - 1;
        const int choice = int(random() % 6);
        QTextCursor c(&doc);
        if (choice == 0 && doc.isUndoAvailable()) {
            doc.undo();
        } else if (choice <= 2 && length > 0) {
            const int at = int(random() % quint32(length));
            c.setPosition(at);
            c.setPosition(std::min(length, at + 1 + int(random() % 6)), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        } else {
            c.setPosition(int(random() % quint32(length + 1)));
            c.insertText(insertions[random() % std::size(insertions)]);
        }
        if (random() % 4 != 0)
            recolour(random() % 5 == 0);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            ASSERT_EQ(layoutColors(b), expectedColors(colors, b))
                << "step " << step << " block at " << b.position();
    }
}

// Edits move, cut and join the runs exactly as the characters move: after
// random insertions and removals the runs (sorted, apart, non-empty) give
// every character the colour it had, and inserted text the default colour.
TEST_F(TemporaryColorsLayoutTest, RunsFollowEditsCharacterByCharacter) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("one two three\nfour five\n").repeated(30));
    TemporaryColors colors(&doc);
    colors.setPalette(testPalette());
    const Role fresh = Role::foreground;
    colors.setDefaultRole(fresh);
    std::mt19937 random(77);
    const Role palette[] = {Role::keyword, Role::string, fresh};
    std::vector<TemporaryColorSpan> spans;
    const int length = doc.characterCount() - 1;
    for (int at = 0; at < length;) {
        const int run = 1 + int(random() % 9);
        spans.push_back({at, std::min(run, length - at), palette[random() % 3]});
        at += run + int(random() % 3);
    }
    colors.setForegrounds(spans);
    // The model: one role (none: background) per character.
    constexpr Role none = Role::background;
    std::vector<Role> model(size_t(length) + 1, none);
    for (const TemporaryColors::Run& r : colors.runs())
        for (int i = r.start; i < r.end; ++i)
            model[size_t(i)] = r.role;
    for (int step = 0; step < 300; ++step) {
        const int size = doc.characterCount() - 1;
        QTextCursor c(&doc);
        const int at = int(random() % quint32(size + 1));
        if (random() % 2 == 0 && at < size) {
            const int removed = std::min(size - at, 1 + int(random() % 8));
            c.setPosition(at);
            c.setPosition(at + removed, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            model.erase(model.begin() + at, model.begin() + at + removed);
        } else {
            const QString text = random() % 3 == 0 ? QStringLiteral("ab\ncd") : QStringLiteral("x");
            c.setPosition(at);
            c.insertText(text);
            model.insert(model.begin() + at, size_t(text.size()), fresh);
        }
        std::vector<Role> fromRuns(model.size(), none);
        int lastEnd = 0;
        for (const TemporaryColors::Run& r : colors.runs()) {
            ASSERT_LT(r.start, r.end) << "step " << step;
            ASSERT_LE(lastEnd, r.start) << "step " << step;
            lastEnd = r.end;
            for (int i = r.start; i < r.end && size_t(i) < fromRuns.size(); ++i)
                fromRuns[size_t(i)] = r.role;
        }
        ASSERT_EQ(fromRuns, model) << "step " << step;
    }
}
