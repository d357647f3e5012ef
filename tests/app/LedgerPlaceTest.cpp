#include "Keyring.h"
#include "LedgerChoice.h"
#include "LedgerPlaceSettings.h"
#include "ServerConnection.h"

#include "EnvironmentScope.h"
#include "QtPrinters.h"
#include "TestFiles.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <optional>

namespace {

LedgerPlace Server(QString host, QString port, QString database, QString user, QString sslMode = QString(),
                   QString rootCert = QString(), QString schema = QStringLiteral("public"))
{
    LedgerPlace place;
    place.kind = LedgerPlace::Kind::Server;
    place.strHost = std::move(host);
    place.strPort = std::move(port);
    place.strDatabase = std::move(database);
    place.strUser = std::move(user);
    place.strSslMode = std::move(sslMode);
    place.strSslRootCert = std::move(rootCert);
    place.strSchema = std::move(schema);
    return place;
}

LedgerPlace Service(QString name, QString schema = QStringLiteral("public"))
{
    LedgerPlace place;
    place.kind = LedgerPlace::Kind::Service;
    place.strService = std::move(name);
    place.strSchema = std::move(schema);
    return place;
}

// What the dialog edits goes into a connection string libpq reads back
// the same, whatever the values hold.
TEST(ServerConnectionTest, APlaceAndItsConnectionStringReadTheSame)
{
    struct Case {
        LedgerPlace place;
        QString connection;
    };
    const Case cases[] = {
        {LedgerPlace{}, QString()},
        {Server(QStringLiteral("ledger.office.example"), QStringLiteral("5433"), QStringLiteral("orvanta"),
                QStringLiteral("clerk"), QStringLiteral("verify-full"), QStringLiteral("/etc/office/ca.crt")),
         QStringLiteral("host=ledger.office.example port=5433 dbname=orvanta user=clerk sslmode=verify-full "
                        "sslrootcert=/etc/office/ca.crt")},
        {Server(QStringLiteral("/var/run/postgresql"), QString(), QStringLiteral("経理 台帳"),
                QStringLiteral("o'brien\\x")),
         QStringLiteral("host=/var/run/postgresql dbname='経理 台帳' user='o\\'brien\\\\x'")},
        {Service(QStringLiteral("office"), QStringLiteral("branch2")), QStringLiteral("service=office")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection.toStdString());
        EXPECT_EQ(ConnectionOfPlace(c.place), c.connection);
        EXPECT_EQ(PlaceOfConnection(c.connection, c.place.strSchema), c.place);
    }
}

// A setting written by hand keeps what the dialog has no field for, except
// a password, which never goes back into the settings.
TEST(ServerConnectionTest, TheKeysTheDialogDoesNotEditAreKeptButNeverAPassword)
{
    const QString handWritten =
        QStringLiteral("postgresql://clerk:hunter2@old.example:5432/orvanta?connect_timeout=4&application_name=x");
    EXPECT_EQ(PlaceOfConnection(handWritten, QString()), Server(QStringLiteral("old.example"), QStringLiteral("5432"),
                                                                QStringLiteral("orvanta"), QStringLiteral("clerk")));
    const QString saved = ConnectionOfPlace(Server(QStringLiteral("new.example"), QString(), QStringLiteral("orvanta"),
                                                   QStringLiteral("clerk"), QStringLiteral("verify-full")),
                                            handWritten);
    EXPECT_EQ(saved, QStringLiteral("host=new.example dbname=orvanta user=clerk sslmode=verify-full "
                                    "connect_timeout=4 application_name=x"));
    EXPECT_FALSE(saved.contains(QStringLiteral("hunter2")));
}

// The keyring knows a server by who it is, however its string is written.
TEST(ServerConnectionTest, ThePasswordsKeyIsTheServersIdentity)
{
    const QString key = PasswordKey(QStringLiteral("host=db.example dbname=orvanta user=clerk"));
    EXPECT_EQ(key, QStringLiteral("ledger host=db.example port=5432 dbname=orvanta user=clerk"));
    EXPECT_EQ(PasswordKey(QStringLiteral("postgresql://clerk@db.example:5432/orvanta?sslmode=verify-full")), key);
    EXPECT_NE(PasswordKey(QStringLiteral("host=db.example dbname=orvanta user=boss")), key);
    EXPECT_NE(PasswordKey(QStringLiteral("host=db.example port=5433 dbname=orvanta user=clerk")), key);
    EXPECT_EQ(PasswordKey(QStringLiteral("service=office")), QStringLiteral("ledger service=office"));
    EXPECT_EQ(PasswordKey(QStringLiteral("host='unterminated")), QString());
    EXPECT_EQ(PasswordKey(QString()), QString());
}

// The settings of a scratch user, the environment without a server, and
// the keyring the case runs with: a real one under tests/app/with-keyring.sh
// (MORA_TEST_KEYRING=1), else none at all, whatever the developer's desktop has.
class LedgerPlaceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.root());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_system.root());
        if (!withKeyring) {
            m_noBus.emplace("DBUS_SESSION_BUS_ADDRESS",
                            QStringLiteral("unix:path=") + m_user.path(QStringLiteral("no-bus")));
            m_noDisplay.emplace("DISPLAY", std::nullopt);
            m_noRuntime.emplace("XDG_RUNTIME_DIR", m_user.root());
        }
    }
    QByteArray settingsFile() const
    {
        QFile file(m_user.path(QStringLiteral("MoraImport/MoraImport.conf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    const bool withKeyring = qEnvironmentVariable("MORA_TEST_KEYRING") == QLatin1String("1");
    ScratchDir m_user;
    ScratchDir m_system;
    EnvironmentScope m_variable{kLedgerServerVariable, std::nullopt};
    std::optional<EnvironmentScope> m_noBus, m_noDisplay, m_noRuntime;
    LedgerPlaceSettings setup;
};

TEST_F(LedgerPlaceSettingsTest, TheChoiceGoesToTheSettingsAndTheEnvironmentStillComesFirst)
{
    EXPECT_EQ(setup.Current(), LedgerPlace{});
    const LedgerPlace office = Service(QStringLiteral("office"), QStringLiteral("branch2"));
    ASSERT_EQ(setup.Save(office, QString()), QString());
    EXPECT_EQ(setup.Current(), office);
    EXPECT_EQ(ConfiguredLedgerServer().strConnection, QStringLiteral("service=office"));
    EXPECT_EQ(ConfiguredLedgerServer().strSchema, QStringLiteral("branch2"));

    qputenv(kLedgerServerVariable, "host=other.example");
    EXPECT_TRUE(setup.ChosenByEnvironment());
    EXPECT_EQ(ConfiguredLedgerServer().strConnection, QStringLiteral("host=other.example"));
    EXPECT_EQ(setup.Current(), office);  // the dialog shows the settings' own choice
    qunsetenv(kLedgerServerVariable);
    EXPECT_FALSE(setup.ChosenByEnvironment());

    // This computer, also over a server that all users are given.
    QSettings(m_system.path(QStringLiteral("MoraImport/MoraImport.conf")), QSettings::IniFormat)
        .setValue(QLatin1String(kLedgerServerSetting), QStringLiteral("host=all.example"));
    ASSERT_EQ(setup.Save(LedgerPlace{}, QString()), QString());
    EXPECT_EQ(setup.Current(), LedgerPlace{});
    EXPECT_EQ(ConfiguredLedgerServer().strConnection, QString());
}

// The password goes to the keyring and comes back from there at each
// connection; the settings file never holds it. Without a keyring it is
// refused with nothing saved, and a connection leaves it to ~/.pgpass.
TEST_F(LedgerPlaceSettingsTest, ThePasswordGoesToTheKeyringOnlyNeverToTheSettings)
{
    const QString password = QStringLiteral("s3cret-パス");
    const LedgerPlace office = Server(QStringLiteral("ledger.office.example"), QStringLiteral("5433"),
                                      QStringLiteral("orvanta"), QStringLiteral("clerk"),
                                      QStringLiteral("verify-full"));
    EXPECT_EQ(setup.KeyringAvailable(), withKeyring);
    EXPECT_FALSE(setup.HasStoredPassword(office));

    const QString failure = setup.Save(office, password);
    if (!withKeyring) {
        EXPECT_TRUE(failure.startsWith(QStringLiteral("パスワードをキーリングに保存できません")))
            << failure.toStdString();
        EXPECT_FALSE(failure.contains(password));
        EXPECT_EQ(setup.Current(), LedgerPlace{});
        ASSERT_EQ(setup.Save(office, QString()), QString());
        const LedgerServer server = ConfiguredLedgerServer();
        ASSERT_TRUE(server.password);
        EXPECT_EQ(server.password(), QString());
        return;
    }
    ASSERT_EQ(failure, QString());
    EXPECT_TRUE(setup.HasStoredPassword(office));
    EXPECT_EQ(setup.Current(), office);
    const QByteArray file = settingsFile();
    EXPECT_TRUE(file.contains("ledger.office.example")) << file.constData();
    EXPECT_FALSE(file.contains(password.toUtf8()));
    EXPECT_FALSE(file.contains("s3cret"));

    // Asked at each connection: a new password in the keyring is the one used.
    const LedgerServer server = ConfiguredLedgerServer();
    ASSERT_TRUE(server.password);
    EXPECT_EQ(server.password(), password);
    ASSERT_EQ(setup.Save(office, QStringLiteral("changed")), QString());
    EXPECT_EQ(server.password(), QStringLiteral("changed"));
    // Saved again without one, the stored password stays.
    ASSERT_EQ(setup.Save(office, QString()), QString());
    EXPECT_EQ(server.password(), QStringLiteral("changed"));
    // Another server's password is another entry.
    LedgerPlace other = office;
    other.strUser = QStringLiteral("boss");
    EXPECT_FALSE(setup.HasStoredPassword(other));
}

}  // namespace
