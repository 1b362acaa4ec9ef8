/*
 * Checks that a FlatLine message read back through protocol::read keeps every field, on exactly
 * one newline-terminated line, whatever characters its text holds.
 */
#include "batch/worker_protocol.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace batch::protocol {
namespace {

// Whatever a path may hold comes back from Qt's reader as it went in.
TEST(FlatLine, ReadsBackAsWrittenWhateverTheTextHolds)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("/纹理/宝石 1.png"),
        QStringLiteral("quote\" backslash\\ slash/"),
        QStringLiteral("tab\t newline\n return\r bell\a nul") + QChar(0) + QChar(0x1f),
        QStringLiteral("emoji \U0001F48E and U+2028\u2028"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Integers on both sides of the text, one negative and one beyond 32 bits, show that the
        // text neither shifts its neighbours nor swallows them.
        const QByteArray line = FlatLine().add("id", qint64{-7}).add("text", text).add("big", qint64{1} << 40).line();
        ASSERT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << "one message, one line";
        const std::optional<QJsonObject> read = protocol::read(line);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->value("id").toInteger(), -7);
        EXPECT_EQ(read->value("text").toString(), text);
        EXPECT_EQ(read->value("big").toInteger(), qint64{1} << 40);
        // Three fields in and three out: nothing in the text turns into an extra key.
        EXPECT_EQ(read->size(), 3);
    }
}

}  // namespace
}  // namespace batch::protocol
