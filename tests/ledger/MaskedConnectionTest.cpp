#include "MaskedConnection.h"
#include "PostgresHandles.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(MaskedConnection, EveryPasswordIsMaskedHoweverTheStringIsWritten)
{
    const struct {
        const char* what;
        QString connection;
        QString masked;
    } cases[] = {
        {"no password", QStringLiteral("host=ledger.example dbname=orvanta user=clerk"),
         QStringLiteral("host=ledger.example dbname=orvanta user=clerk")},
        {"a key", QStringLiteral("host=ledger.example password=S3cret user=clerk"),
         QStringLiteral("host=ledger.example password=**** user=clerk")},
        {"spaces around '='", QStringLiteral("password = S3cret host=h"), QStringLiteral("password = **** host=h")},
        {"quoted, with a space and an escaped quote", QStringLiteral("host=h password='a b\\'c' user=clerk"),
         QStringLiteral("host=h password=**** user=clerk")},
        {"a quote left open", QStringLiteral("host=h password='a b"), QStringLiteral("host=h password=****")},
        {"no '=' after the key", QStringLiteral("host=h password S3cret"), QStringLiteral("host=h password ****")},
        {"no '=' at all: a database's name to libpq", QStringLiteral("password S3cret"),
         QStringLiteral("password ****")},
        {"a connection string as a database's name", QStringLiteral("host=h dbname='user=x password=S3cret'"),
         QStringLiteral("host=h dbname='user=x password=****'")},
        {"the client key's", QStringLiteral("sslpassword=k3y sslkey=/k"), QStringLiteral("sslpassword=**** sslkey=/k")},
        {"a misspelt key", QStringLiteral("host=h passwd=S3cret"), QStringLiteral("host=h passwd=****")},
        {"a URI", QStringLiteral("postgresql://clerk:S3cret@ledger.example:5432/orvanta"),
         QStringLiteral("postgresql://clerk:****@ledger.example:5432/orvanta")},
        {"a URI libpq cannot read", QStringLiteral("postgresql://clerk:S3cret@[host/db"),
         QStringLiteral("postgresql://clerk:****@[host/db")},
        {"a raw '@' and '/' in a URI's password", QStringLiteral("postgres://clerk:p@ss/w@rd@ledger.example/orvanta"),
         QStringLiteral("postgres://clerk:****@ledger.example/orvanta")},
        {"a URI's query", QStringLiteral("postgresql://clerk@ledger.example/orvanta?sslmode=require&password=S3cret"),
         QStringLiteral("postgresql://clerk@ledger.example/orvanta?sslmode=require&password=****")},
        {"a percent-encoded key", QStringLiteral("postgresql://ledger.example/orvanta?pass%77ord=S3%63ret"),
         QStringLiteral("postgresql://ledger.example/orvanta?pass%77ord=****")},
        {"an IPv6 host", QStringLiteral("postgresql://clerk@[::1]:5432/orvanta"),
         QStringLiteral("postgresql://clerk@[::1]:5432/orvanta")},
        {"a URI without its scheme", QStringLiteral("clerk:S3cret@ledger.example/orvanta"),
         QStringLiteral("clerk:****@ledger.example/orvanta")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MaskedConnection(c.connection), c.masked);
    }
}

// What libpq itself says of a string it cannot read, and what a server
// says, hold no password once through WithoutPasswords.
TEST(MaskedConnection, NoPasswordSurvivesInWhatLibpqOrTheServerSays)
{
    const struct {
        const char* what;
        QString connection;
        QString said;  // empty: libpq's own reason for refusing the string
        QString password;
    } cases[] = {
        {"a URI libpq cannot read", QStringLiteral("postgresql://clerk:S3cret@[host/db"), {}, QStringLiteral("S3cret")},
        {"a bad percent-encoding",
         QStringLiteral("postgresql://clerk:S3%zzcret@h/db"),
         {},
         QStringLiteral("S3%zzcret")},
        {"a NUL in a URI's query",
         QStringLiteral("postgresql://h/db?password=S3%00cret"),
         {},
         QStringLiteral("S3%00cret")},
        {"a server's white space collapsed", QStringLiteral("host=h password='a  b\\'c'"),
         QStringLiteral("FATAL: nothing like a b'c here"), QStringLiteral("a b'c")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString said = c.said;
        if (said.isEmpty()) {
            char* error = nullptr;
            const PgConninfoOptions options(PQconninfoParse(c.connection.toUtf8().constData(), &error));
            said = QString::fromUtf8(error ? error : "");
            PQfreemem(error);
            ASSERT_FALSE(options);
        }
        const QString shown = WithoutPasswords(said, c.connection);
        EXPECT_FALSE(shown.contains(c.password)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("****"))) << shown.toStdString();
    }
    // The keyring's password, which the string does not hold.
    EXPECT_EQ(WithoutPasswords(QStringLiteral("role \"k3yr1ng\" does not exist"), QStringLiteral("host=h"),
                               QStringLiteral("k3yr1ng")),
              QStringLiteral("role \"****\" does not exist"));
}
