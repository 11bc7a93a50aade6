// Labels show outside text as plain text, on one line unless asked for several.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

#include "platform/Drawing.h"
#include "platform/Label.h"

TEST(Label, OneLineShowsLineBreaksAndTabsAsBlanks) {
    struct Case {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"line feed", "<b>LIVE</b>: Cue 1 : a\nb", "<b>LIVE</b>: Cue 1 : a b"},
        {"carriage return and line feed", "a\r\nb", "a b"},
        {"carriage return", "a\rb", "a b"},
        {"tab", "a\tb", "a b"},
        {"unicode separators", QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c", "a b c"},
        {"two breaks", "a\n\nb", "a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Label label;
        label.SetText(c.text);
        EXPECT_EQ(label.text(), c.shown);
        EXPECT_EQ(label.Text(), c.text);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
    }
}

TEST(Label, SeveralLinesKeepTheirBreaks) {
    platform::Label label;
    label.SetText(QStringLiteral("a\nb"));
    label.SetMultiline(true);
    EXPECT_EQ(label.text(), "a\nb");
    label.SetMultiline(false);
    EXPECT_EQ(label.text(), "a b");
}

// A label of a few lines at most breaks its text where it fits its width, and ends the last line
// with an ellipsis when the text needs more; its own line breaks make no lines of their own, and a
// new width breaks the text again.
TEST(Label, AtMostAFewLinesBreaksWhereTheTextFitsAndCutsTheLastShort) {
    const QString words = QStringLiteral("one two three four five six seven eight nine ten");
    struct Case {
        const char* name;
        QString text;
        int width;
        int lines;
        bool cutShort;
    } cases[] = {
        {"fits one line", QStringLiteral("one two"), 400, 1, false},
        {"needs two", words, 0, 2, false},
        {"needs more than two", words + " " + words + " " + words, 0, 2, true},
        {"its own line breaks", QStringLiteral("one\ntwo\nthree"), 400, 1, false},
    };
    platform::Label label;
    label.SetMultiline(true);
    label.SetMostLines(2);
    const QFontMetrics metrics(label.font());
    // Two lines hold the ten words, one does not.
    const int twoLines = metrics.horizontalAdvance(words) * 2 / 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        label.resize(c.width > 0 ? c.width : twoLines, 40);
        label.SetText(c.text);
        EXPECT_EQ(label.ShownLineCount(), c.lines);
        EXPECT_EQ(label.CutShort(), c.cutShort);
        EXPECT_EQ(label.text().count(QLatin1Char('\n')), c.lines - 1) << label.text().toStdString();
        EXPECT_EQ(label.text().endsWith(QChar(0x2026)), c.cutShort) << label.text().toStdString();
        for (const QString& line : label.text().split(QLatin1Char('\n')))
            EXPECT_LE(metrics.horizontalAdvance(line), label.width()) << line.toStdString();
        EXPECT_EQ(label.Text(), c.text);
    }
    label.show();
    label.resize(twoLines, 40);
    label.SetText(words);
    ASSERT_EQ(label.ShownLineCount(), 2);
    label.resize(metrics.horizontalAdvance(words) + 20, 40);
    EXPECT_EQ(label.ShownLineCount(), 1);
    EXPECT_EQ(label.text(), words);
}

TEST(Label, ItalicSurvivesANewFont) {
    platform::Label label;
    label.SetItalic(true);
    label.SetFont("Arial", 12, true);
    EXPECT_TRUE(label.Italic());
    EXPECT_TRUE(label.font().italic());
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.font().family(), "Liberation Sans");
    label.SetItalic(false);
    EXPECT_FALSE(label.font().italic());
    EXPECT_EQ(label.font().pixelSize(), 12);
}

TEST(Label, ALineLaidOutForOneLabelIsDrawnInEachLabelsOwnFont) {
    // Labels of one window showing the same text in different fonts, one after the other, as log
    // rows do; they share what they lay out.
    QWidget window;
    window.resize(300, 30);
    window.show();
    struct Case {
        const char* text;
        int size;
        bool bold, italic;
    } cases[] = {
        {"LIVE:", 14, false, false},
        {"LIVE:", 14, false, true},
        {"LIVE:", 20, true, false},
        {"LIVE:", 14, false, false},
        {"Tue 3/5 09:05:30.2", 12, false, false},
        {"User 12", 14, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.size << c.bold << c.italic);
        platform::Label label(&window);
        label.SetFont("Arial", c.size, c.bold);
        label.SetItalic(c.italic);
        label.SetText(QString(c.text));
        label.resize(300, 30);
        label.show();
        QFont font = platform::PixelFont("Arial", c.size, c.bold);
        font.setItalic(c.italic);
        EXPECT_EQ(label.LineWidth(), static_cast<int>(platform::TextWidth(font, QString(c.text))));
        // Drawn as a label of that font that lays its line out alone draws it.
        const QImage drawn = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage alone(drawn.size(), QImage::Format_RGB32);
        alone.setDevicePixelRatio(drawn.devicePixelRatio());
        alone.fill(label.palette().color(QPalette::Window));
        {
            QPainter g(&alone);
            g.setFont(font);
            g.setPen(label.palette().color(QPalette::Active, QPalette::WindowText));
            QStaticText line(c.text);
            line.prepare(QTransform(), font);
            const QFontMetricsF metrics(font);
            g.drawStaticText(QPointF(0, (30 - (metrics.ascent() + metrics.descent())) / 2), line);
        }
        EXPECT_EQ(drawn, alone);
    }
}
