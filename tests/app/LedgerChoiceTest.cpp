#include "LedgerChoice.h"

#include "EnvironmentScope.h"
#include "PostgresLedgerStore.h"
#include "QtPrinters.h"
#include "SqliteLedgerStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Settings of the user and of all users in scratch folders, and the
// environment variable unset until a case sets it; all put back afterwards.
class LedgerChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.root());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_system.root());
    }

    static void Set(const ScratchDir& scope, const QString& server)
    {
        QSettings settings(scope.path(QStringLiteral("MoraImport/MoraImport.conf")), QSettings::IniFormat);
        settings.setValue(QLatin1String(kLedgerServerSetting), server);
    }

    // The server the program would use, and whether its store is the server's.
    static std::pair<QString, bool> Chosen()
    {
        const std::unique_ptr<clsLedgerStore> store = ChooseLedgerStore()();
        const bool server = dynamic_cast<PostgresLedgerStore*>(store.get()) != nullptr;
        EXPECT_TRUE(server || dynamic_cast<SqliteLedgerStore*>(store.get()));
        return {ConfiguredLedgerServer().strConnection, server};
    }

    ScratchDir m_user;
    ScratchDir m_system;
    EnvironmentScope m_variable{kLedgerServerVariable, std::nullopt};
};

using Choice = std::pair<QString, bool>;
const Choice kSqlite{QString(), false};

}  // namespace

TEST_F(LedgerChoice, TheVariableComesBeforeTheUsersSettingAndThatBeforeAllUsers)
{
    EXPECT_EQ(Chosen(), kSqlite);

    Set(m_system, QStringLiteral("host=ledger.example dbname=orvanta"));
    EXPECT_EQ(Chosen(), Choice(QStringLiteral("host=ledger.example dbname=orvanta"), true));

    Set(m_user, QStringLiteral("postgresql://clerk@ledger.example/orvanta"));
    EXPECT_EQ(Chosen(), Choice(QStringLiteral("postgresql://clerk@ledger.example/orvanta"), true));

    qputenv(kLedgerServerVariable, "  host=other.example  ");
    EXPECT_EQ(Chosen(), Choice(QStringLiteral("host=other.example"), true));

    // Set but empty: this run keeps the SQLite ledger whatever the settings say.
    qputenv(kLedgerServerVariable, "");
    EXPECT_EQ(Chosen(), kSqlite);
}

TEST_F(LedgerChoice, AnEmptySettingMeansTheSqliteLedger)
{
    Set(m_system, QStringLiteral("host=ledger.example"));
    Set(m_user, QStringLiteral(" "));
    EXPECT_EQ(Chosen(), kSqlite);
}

TEST_F(LedgerChoice, AHandWrittenSettingIsReadWithItsCommas)
{
    // As an administrator writes it, unquoted, with libpq's list of hosts.
    QDir(m_system.root()).mkdir(QStringLiteral("MoraImport"));
    m_system.writeUtf8(QStringLiteral("MoraImport/MoraImport.conf"),
                       QStringLiteral("[Ledger]\nServer=host=ledger1.example,ledger2.example dbname=orvanta\n"));
    EXPECT_EQ(ConfiguredLedgerServer().strConnection,
              QStringLiteral("host=ledger1.example,ledger2.example dbname=orvanta"));
}

TEST_F(LedgerChoice, TheSchemaIsPublicUnlessTheSettingOrTheVariableNamesOne)
{
    Set(m_user, QStringLiteral("host=ledger.example"));
    EXPECT_EQ(ConfiguredLedgerServer().strSchema, QStringLiteral("public"));
    QSettings(m_user.path(QStringLiteral("MoraImport/MoraImport.conf")), QSettings::IniFormat)
        .setValue(QLatin1String(kLedgerSchemaSetting), QStringLiteral("orvanta"));
    EXPECT_EQ(ConfiguredLedgerServer().strSchema, QStringLiteral("orvanta"));

    // The variables go together: the server of one and the schema of the settings would be a guess.
    const EnvironmentScope schema(kLedgerSchemaVariable, std::nullopt);
    qputenv(kLedgerServerVariable, "host=other.example");
    EXPECT_EQ(ConfiguredLedgerServer().strSchema, QStringLiteral("public"));
    qputenv(kLedgerSchemaVariable, "branch2");
    EXPECT_EQ(ConfiguredLedgerServer().strSchema, QStringLiteral("branch2"));
}

// The window names the ledger it works on: this computer's file, or the
// server's host and database, never a password.
TEST_F(LedgerChoice, TheLedgerInUseIsNamedWithoutAPassword)
{
    struct Case {
        const char* what;
        std::optional<QString> variable;
        QString shortText;
        QString fullText;
    };
    const ScratchDir start;
    const QString file = QDir(start.root()).canonicalPath() + QStringLiteral("/Data/iOrvanta.mdb");
    const Case cases[] = {
        {"this computer", std::nullopt, QStringLiteral("このコンピューター"),
         QStringLiteral("このコンピューター（%1）").arg(file)},
        {"a server", QStringLiteral("host=ledger.example port=5433 dbname=orvanta user=clerk password=S3cret"),
         QStringLiteral("サーバー ledger.example の orvanta"),
         QStringLiteral("サーバー ledger.example:5433 のデータベース orvanta（スキーマ public、ユーザー clerk）"
                        "（環境変数 MORAIMPORT_LEDGER_SERVER による指定）")},
        {"a URI", QStringLiteral("postgresql://clerk:S3cret@ledger.example/orvanta"),
         QStringLiteral("サーバー ledger.example の orvanta"),
         QStringLiteral("サーバー ledger.example のデータベース orvanta（スキーマ public、ユーザー clerk）"
                        "（環境変数 MORAIMPORT_LEDGER_SERVER による指定）")},
        {"a service", QStringLiteral("service=office"), QStringLiteral("サーバー（サービス office）"),
         QStringLiteral("サーバー（pg_service.conf のサービス office、スキーマ public）"
                        "（環境変数 MORAIMPORT_LEDGER_SERVER による指定）")},
    };
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(start.root()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EnvironmentScope variable(kLedgerServerVariable, c.variable);
        const LedgerInUse ledger = LedgerInUseNow();
        EXPECT_EQ(ledger.blnServer, c.variable.has_value());
        EXPECT_EQ(ledger.strShort, c.shortText);
        EXPECT_EQ(ledger.strFull, c.fullText);
        EXPECT_EQ(ledger.strDataFolder,
                  c.variable ? QString() : QDir(start.root()).canonicalPath() + QStringLiteral("/Data"));
        EXPECT_FALSE(ledger.strFull.contains(QStringLiteral("S3cret")));
    }
    QDir::setCurrent(before);
}

// One window per user and ledger place: places tell themselves apart.
TEST_F(LedgerChoice, EachLedgerPlaceHasAKeyOfItsOwn)
{
    const ScratchDir one, two;
    const QString before = QDir::currentPath();
    QStringList keys;
    for (const ScratchDir* folder : {&one, &two, &one}) {
        ASSERT_TRUE(QDir::setCurrent(folder->root()));
        keys << LedgerPlaceKey();
    }
    QDir::setCurrent(before);
    Set(m_user, QStringLiteral("host=ledger.example dbname=orvanta"));
    keys << LedgerPlaceKey();
    QSettings(m_user.path(QStringLiteral("MoraImport/MoraImport.conf")), QSettings::IniFormat)
        .setValue(QLatin1String(kLedgerSchemaSetting), QStringLiteral("branch2"));
    keys << LedgerPlaceKey();
    EXPECT_EQ(keys[0], keys[2]);
    keys.removeAt(2);
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 4);
}
