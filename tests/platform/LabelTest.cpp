// Labels show outside text as plain text, on one line unless asked for several.
#include <gtest/gtest.h>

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
