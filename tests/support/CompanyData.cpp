/*
 * Fills a test database with a generated company in one transaction, which is rolled back if any
 * step throws. The data covers settings, users, regions and sites, vendors and courses, requests,
 * external history, planned courses, internal courses with questions, answers and pictures,
 * attempts, and document templates. Every varying value comes from the integer hash mix through
 * pick, so the same CompanySizes and date give the same rows on every machine. Rows gathers each
 * table's rows into multi-row INSERT statements. The returned Company holds the keys tests look up
 * afterwards.
 */
#include "support/CompanyData.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace {

// Values a driver takes in one statement with room to spare (SQL Server stops at 2,100).
constexpr int kValuesPerStatement = 2000;

// A well-mixed number for (salt, i): the same on every machine, unlike the standard distributions.
quint32 mix(quint32 salt, quint32 i)
{
    // Unsigned arithmetic wraps modulo 2^32 on every platform, so the result depends only on salt
    // and i. The multiply and xor-shift steps make neighbouring inputs give unrelated outputs.
    quint32 x = i * 0x9E3779B1u + salt * 0x85EBCA77u + 0x165667B1u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

int pick(quint32 salt, int i, int n)
{
    // Gives a value in 0..n-1, or 0 when n is 0 or less, so an empty list never causes a modulo by
    // zero. Different salts give independent choices for the same row i.
    return n > 0 ? static_cast<int>(mix(salt, static_cast<quint32>(i)) % static_cast<quint32>(n)) : 0;
}

QString stored(const QDate& date)
{
    // Dates are stored as zero-padded year/month/day text, so comparing them as strings follows
    // date order.
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

QByteArray readFile(const QString& name)
{
    // Pictures come from the source tree. A missing one throws, which rolls back the whole fill.
    QFile f(sourceDir() + QStringLiteral("/db/demo/images/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the picture " + name.toStdString());
    return f.readAll();
}

// Rows of one table, written in statements of many rows each. The statement for a full batch is prepared once
// and run again for every batch; only the last, shorter batch gets a statement of its own.
class Rows final
{
public:
    // Rows per statement is the value budget divided by the column count, and at least 1. With 4
    // columns that is 500 rows of 2,000 values; with 16 columns, 125 rows.
    Rows(QSqlDatabase db, const QString& table, const QStringList& columns)
        : m_db(std::move(db))
        , m_head(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(u',')))
        , m_group(QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')')
        , m_columns(static_cast<int>(columns.size()))
        , m_perStatement(std::max(1, kValuesPerStatement / m_columns))
    {
    }
    // Copies are not allowed, since a copy would also hold the pending rows and write them twice.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    void add(const QVariantList& row)
    {
        // Positional binding assumes every row has exactly m_columns values, so a row of the wrong
        // width is refused before it can shift the later rows.
        if (row.size() != m_columns)
            throw std::runtime_error("fixture row of the wrong width for " + m_head.toStdString());
        m_pending += row;
        // A full batch is written at once, so m_pending never holds more than one statement's
        // values.
        if (++m_count == m_perStatement)
            flush();
    }
    // Must be called to write the last partial batch; no destructor writes pending rows. Calling
    // it with nothing pending does nothing.
    void finish()
    {
        if (m_count > 0)
            flush();
    }

private:
    void prepare(QSqlQuery& q, int rows)
    {
        // Repeats the placeholder group once per row: for 2 columns and 3 rows, "INSERT INTO T
        // (a,b) VALUES (?,?),(?,?),(?,?)".
        const QString sql = m_head + QStringList(rows, m_group).join(u',');
        if (!q.prepare(sql))
            throw std::runtime_error("prepare: " + q.lastError().text().toStdString());
    }
    void flush()
    {
        // A full batch uses m_full, which is prepared once and reused. A shorter batch uses
        // m_rest, which is prepared fresh every time because its row count can differ.
        std::optional<QSqlQuery>& slot = m_count == m_perStatement ? m_full : m_rest;
        if (!slot || &slot == &m_rest) {
            slot.emplace(m_db);
            prepare(*slot, m_count);
        }
        // Values are bound by position across the flattened rows: row r, column c goes to
        // placeholder r * m_columns + c.
        for (int i = 0; i < m_pending.size(); ++i)
            slot->bindValue(i, m_pending.at(i));
        if (!slot->exec())
            throw std::runtime_error("insert: " + slot->lastError().text().toStdString() + " in "
                                     + m_head.toStdString());
        // The batch is reset only after a successful exec; a failure throws with the rows still
        // pending.
        m_pending.clear();
        m_count = 0;
    }

    QSqlDatabase m_db;
    QString m_head;
    QString m_group;
    int m_columns;
    int m_perStatement;
    // All pending rows, flattened in row order.
    QVariantList m_pending;
    // The number of rows in m_pending, from 0 up to m_perStatement.
    int m_count = 0;
    std::optional<QSqlQuery> m_full;
    std::optional<QSqlQuery> m_rest;
};

QStringList split(const char* names)
{
    // The names go into the SQL text unchanged, so the lists are written without spaces.
    return QString::fromLatin1(names).split(u',');
}

// Name lists chosen through pick or by index modulo their size, so any row count stays in range.
const std::array<const char*, 24> kSurnames
    = {"Smith",    "Jones",  "Taylor",   "Brown",  "Williams", "Wilson", "Johnson", "Davies",
       "Robinson", "Wright", "Thompson", "Evans",  "Walker",   "White",  "Roberts", "Green",
       "Hall",     "Wood",   "Jackson",  "Clarke", "Patel",    "Khan",   "Lewis",   "Harris"};
const std::array<const char*, 20> kFirstNames
    = {"James",  "Mary",  "John",  "Patricia", "Robert", "Linda", "Michael", "Susan", "David",  "Karen",
       "Thomas", "Nancy", "Peter", "Sarah",    "Mark",   "Anne",  "Joseph",  "Helen", "Daniel", "Ruth"};
const std::array<const char*, 16> kTopics
    = {"First Aid",         "Fire Safety",     "Forklift Operation",   "Manual Handling", "Working at Height",
       "Food Hygiene",      "Risk Assessment", "Document Control",     "Internal Audit",  "Quality Systems",
       "Electrical Safety", "Confined Spaces", "Hazardous Substances", "Team Leadership", "Customer Care",
       "Data Protection"};
const std::array<const char*, 8> kCategories
    = {"Safety", "Quality", "Health", "Environment", "Management", "Technical", "Compliance", "Induction"};

QString staffCode(int i)
{
    // One-based and padded to five digits: i = 0 gives "U00001".
    return QStringLiteral("U%1").arg(i + 1, 5, 10, QLatin1Char('0'));
}

QString courseTitle(int venCourseId)
{
    // The topic cycles with the id: id 17 gives kTopics[1], "Fire Safety 17".
    return QStringLiteral("%1 %2")
        .arg(QLatin1String(kTopics[static_cast<size_t>(venCourseId) % kTopics.size()]))
        .arg(venCourseId);
}

} // namespace

// Every count is n except examQuestions. Fields not set here (sites, answers per question,
// questions per course and attempt, picture spacing) keep the CompanySizes defaults.
CompanySizes CompanySizes::scaled(int n)
{
    CompanySizes s;
    s.staff = n;
    s.otherUsers = n;
    s.requests = n;
    s.ownRequests = n;
    s.vendors = n;
    s.vendorCourses = n;
    s.externalHistory = n;
    s.internalHistory = n;
    s.staffHistory = n;
    s.plannedCourses = n;
    s.internalCourses = n;
    // An examination holds at most 300 questions.
    s.examQuestions = std::min(n, 300);
    s.attemptQuestions = n;
    s.templates = n;
    return s;
}

CompanySizes CompanySizes::historyOfAll(int results)
{
    CompanySizes s;
    s.staff = 300;
    s.otherUsers = 0;
    s.requests = s.ownRequests = s.plannedCourses = s.templates = 1;
    // Two fifths each go to external and staff history, and integer division leaves the rest to
    // internal: 1000 results give 400, 400 and 200; 7 give 2, 2 and 3.
    s.externalHistory = s.staffHistory = results * 2 / 5;
    s.internalHistory = results - s.externalHistory - s.staffHistory;
    s.internalCourses = 50;
    s.examQuestions = s.questionsPerCourse = s.attemptQuestions = 1;
    s.questionsPerAttempt = 0;
    return s;
}

Company fillCompany(const TestDatabase& db, const CompanySizes& s, const QDate& today)
{
    Company company;
    company.manager = QStringLiteral("BOSS");
    company.today = today;
    const QString manager = company.manager;
    // At least one site and one answer per question, so the site and answer choices below never
    // divide by zero.
    const int sites = std::max(1, s.sites);
    const int answers = std::max(1, s.answersPerQuestion);

    // Every insert goes through this one connection inside a single transaction.
    QSqlDatabase sql = db.admin();
    if (!sql.transaction())
        throw std::runtime_error("begin: " + sql.lastError().text().toStdString());
    try {
        {
            // Each table's Rows lives in its own block, so its prepared statements are released
            // once that table is written.
            Rows parm(sql, QStringLiteral("V_PARM"), split("Company,RegDate,DBVer,MailPort"));
            parm.add({QStringLiteral("Northwind Engineering Ltd"), QStringLiteral("2019/04/01"), 4, 25});
            parm.finish();
        }

        // The manager supervises region R1 and manages its first site; R0 is the head office he belongs to
        // nothing of, R2 and R3 are other people's.
        {
            Rows users(sql, QStringLiteral("V_USER_V4"),
                       split("TheUserid,ThePassword,UserREGION,UserSITE,Surname,FirstName,DisplayName,SecLvl,Email"));
            // The manager has security level 1 and the regional manager level 2; generated people
            // get level 5 and an empty password.
            users.add({manager, QStringLiteral("BOSS"), QStringLiteral("R1"), QStringLiteral("S01"),
                       QStringLiteral("Boss"), QStringLiteral("Barbara"), QStringLiteral("Barbara Boss"), 1,
                       QStringLiteral("boss@example.com")});
            users.add({QStringLiteral("RMGR"), QStringLiteral("RMGR"), QStringLiteral("R0"), QStringLiteral("H01"),
                       QStringLiteral("Manager"), QStringLiteral("Rita"), QStringLiteral("Rita Manager"), 2,
                       QStringLiteral("rmgr@example.com")});
            // The index i chooses surname and first name with different salts, so the two vary
            // independently.
            const auto person = [&](const QString& code, int i, const QString& region, const QString& site) {
                const QString surname = QLatin1String(kSurnames[static_cast<size_t>(pick(1, i, kSurnames.size()))]);
                const QString first = QLatin1String(kFirstNames[static_cast<size_t>(pick(2, i, kFirstNames.size()))]);
                users.add({code, QString(), region, site, surname, first, first + u' ' + surname, 5,
                           code.toLower() + QStringLiteral("@example.com")});
            };
            // Staff cycle through the manager's sites: with 3 sites, staff index 4 goes to S02.
            for (int i = 0; i < s.staff; ++i)
                person(staffCode(i), i, QStringLiteral("R1"),
                       QStringLiteral("S%1").arg(1 + i % sites, 2, 10, QLatin1Char('0')));
            // Other users are offset by s.staff in the name choice, so their names do not simply
            // repeat the staff's. They alternate between R2 and R3 and cycle through T01 to T05.
            for (int i = 0; i < s.otherUsers; ++i)
                person(QStringLiteral("X%1").arg(i + 1, 5, 10, QLatin1Char('0')), i + s.staff,
                       i % 2 ? QStringLiteral("R3") : QStringLiteral("R2"),
                       QStringLiteral("T%1").arg(1 + i % 5, 2, 10, QLatin1Char('0')));
            users.finish();

            Rows regions(sql, QStringLiteral("M_REGION"),
                         split("REGIONCODE,REGIONNAME,REGIONMANAGER,REGIONSUPERVISOR"));
            regions.add({QStringLiteral("R0"), QStringLiteral("Head Office"), QString(), QString()});
            regions.add({QStringLiteral("R1"), QStringLiteral("North"), QStringLiteral("RMGR"), manager});
            regions.add({QStringLiteral("R2"), QStringLiteral("South"), QStringLiteral("RMGR"), QString()});
            regions.add({QStringLiteral("R3"), QStringLiteral("East"), QString(), QStringLiteral("RMGR")});
            regions.finish();

            Rows siteRows(sql, QStringLiteral("M_SITE"), split("SITECODE,SITENAME,REGIONCODE,SITEMANAGER"));
            siteRows.add({QStringLiteral("H01"), QStringLiteral("Head Office"), QStringLiteral("R0"), QString()});
            // S01 is managed by the fill's manager; the other sites name SMnn codes, which are not
            // added as users.
            for (int i = 1; i <= sites; ++i)
                siteRows.add({QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("North %1").arg(i),
                              QStringLiteral("R1"),
                              i == 1 ? manager : QStringLiteral("SM%1").arg(i, 2, 10, QLatin1Char('0'))});
            // The five outside sites alternate by number, with odd ones in R2 and even ones in R3.
            for (int i = 1; i <= 5; ++i)
                siteRows.add({QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Other %1").arg(i),
                              i % 2 ? QStringLiteral("R2") : QStringLiteral("R3"), QString()});
            siteRows.finish();
        }

        // Vendors and their courses; course c belongs to vendor 1 + (c - 1) mod vendors.
        const auto vendorOf = [&](int course) { return s.vendors > 0 ? 1 + (course - 1) % s.vendors : 0; };
        {
            Rows vendors(sql, QStringLiteral("M_TRAIN_VENDOR"), split("VenID,VenName,VenAddress,VenPhone,VenContact"));
            for (int v = 1; v <= s.vendors; ++v)
                vendors.add({v,
                             QStringLiteral("%1 Training Services %2")
                                 .arg(QLatin1String(kSurnames[static_cast<size_t>(v) % kSurnames.size()]))
                                 .arg(v),
                             QStringLiteral("%1 Industrial Park").arg(v),
                             QStringLiteral("0113 496 %1").arg(v, 4, 10, QLatin1Char('0')),
                             QLatin1String(kFirstNames[static_cast<size_t>(v) % kFirstNames.size()])});
            vendors.finish();

            Rows courses(sql, QStringLiteral("M_TRAIN_VENDOR_COURSE"),
                         split("VenCourseID,VenID,CourseTitle,CourseDescription,Period,PeriodType,Rating,Cost,"
                               "CourseCode,Notes,Discount"));
            const char* units[] = {"D", "W", "M", "Y"};
            const char* ratings[] = {"Basic", "Intermediate", "Advanced"};
            // Cost is 100 plus ten times 0..199, so from 100 to 2,090. Discount is a multiple of
            // five from 0 to 20.
            for (int c = 1; c <= s.vendorCourses; ++c)
                courses.add({c, vendorOf(c), courseTitle(c), QStringLiteral("Course %1 of its vendor").arg(c),
                             1 + c % 5, QLatin1String(units[c % 4]), QLatin1String(ratings[c % 3]),
                             100 + 10 * pick(3, c, 200), QStringLiteral("VC%1").arg(c, 4, 10, QLatin1Char('0')),
                             QString(), 5 * pick(4, c, 5)});
            courses.finish();
        }
        // A vendor course for row i; one row in step names a vendor and course that are not listed.
        const auto courseFor = [&](quint32 salt, int i, int step) {
            // With a step, row i is unlisted when i mod step is step - 1: with step 100, rows 99,
            // 199 and so on. Unlisted ids lie above the last vendor course, and with no vendor
            // courses every row is unlisted.
            if (s.vendorCourses <= 0 || (step > 0 && i % step == step - 1))
                return s.vendorCourses + 1 + pick(salt, i, 5);
            return 1 + pick(salt, i, s.vendorCourses);
        };

        // Requests: the manager's own first, then one for each member of staff in turn.
        {
            Rows requests(sql, QStringLiteral("M_TRAIN_REQUEST"),
                          split("TrainReqID,ReqUser,ReqDate,ReqTime,VendorID,CourseID,ReqCourseDate,ReqMotivation,"
                                "OtherVendor,Status,ReqComments,TrainMotivation,TrainComments,Approval,InitiateUser"));
            const char* statuses[] = {"NEW", "APPROVED", "DECLINED", "BOOKED"};
            // Ids run on across the manager's requests and the staff's, so the first staff request
            // has id ownRequests + 1.
            int id = 0;
            const auto request = [&](const QString& user, int i) {
                // Every fiftieth asks for a course that is not listed, naming its vendor in words.
                const bool unlisted = i % 50 == 49;
                // An unlisted request stores course 0 and vendor 0, with the vendor named in
                // OtherVendor instead.
                const int course = unlisted ? 0 : courseFor(5, i, 0);
                const int status = pick(6, i, 4);
                // Request dates fall 0 to 699 days before today. Times run from 08 to 16 hours,
                // with i mod 60 minutes.
                requests.add({++id, user, stored(today.addDays(-pick(7, i, 700))),
                              QStringLiteral("%1:%2")
                                  .arg(8 + i % 9, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0')),
                              unlisted ? 0 : vendorOf(course), course, QStringLiteral("Before the end of the quarter"),
                              QStringLiteral("Needed for the role"),
                              unlisted ? QStringLiteral("Local college") : QString(), QLatin1String(statuses[status]),
                              QString(), QString(), QString(), status == 1 ? QStringLiteral("Y") : QStringLiteral("N"),
                              i % 3 ? user : manager});
            };
            // Approval is "Y" only for APPROVED requests, and every third request (i mod 3 = 0) is
            // initiated by the manager.
            for (int i = 0; i < s.ownRequests; ++i)
                request(manager, i);
            for (int i = 0; i < s.requests; ++i) {
                // Recorded only when there is at least one staff request.
                if (i == 0)
                    company.staffRequestId = id + 1;
                // Staff are taken in turn; with no staff the requests fall back to the manager.
                request(s.staff > 0 ? staffCode(i % s.staff) : manager, i);
            }
            requests.finish();
        }

        // External history: the manager's long list (the first row with a certificate), then the staff's.
        {
            const QByteArray certificate = readFile(QStringLiteral("certificate.jpg"));
            Rows history(sql, QStringLiteral("M_TRAIN_USER_HISTORY"),
                         split("UserHistoryID,TrainUserID,VenID,VenCourseID,Period,PeriodType,FromDate,ToDate,"
                               "FutureID,CoursePerc,CourseSymbol,TrainingCompulsary,TrainingOnTime,CoursePassed,"
                               "CourseCategory,ImageCertificate"));
            const char* symbols[] = {"A", "B", "C", "D", "F"};
            // Ids are shared by the manager's rows and the staff's, so only the first row overall
            // carries the certificate.
            int id = 0;
            const auto row = [&](const QString& user, int i) {
                // Every hundredth names a vendor and course that no longer exist.
                const int course = courseFor(8, i, 100);
                // Courses start 30 to 3,679 days back and end 0 to 4 days after they start.
                const QDate from = today.addDays(-30 - pick(9, i, 3650));
                const int perc = pick(10, i, 101);
                ++id;
                // A course id above the listed ones, or having no vendors, gets vendor vendors +
                // 1, which is not listed either. Every other row stores a null of byte-array type
                // rather than an untyped null.
                history.add({id, user, s.vendors > 0 && course <= s.vendorCourses ? vendorOf(course) : s.vendors + 1,
                             course, 1 + i % 3, QStringLiteral("Y"), stored(from), stored(from.addDays(i % 5)), 0, perc,
                             QLatin1String(symbols[perc / 21]), i % 4 ? QStringLiteral("N") : QStringLiteral("Y"),
                             i % 7 ? QStringLiteral("Y") : QStringLiteral("N"),
                             perc >= 50 ? QStringLiteral("Y") : QStringLiteral("N"),
                             QLatin1String(kCategories[static_cast<size_t>(pick(11, i, kCategories.size()))]),
                             id == 1 ? QVariant(certificate) : QVariant(QMetaType(QMetaType::QByteArray))});
            };
            for (int i = 0; i < s.externalHistory; ++i)
                row(manager, i);
            // Set only when the manager has external rows, since only then is row 1 his.
            if (s.externalHistory > 0)
                company.certificateHistoryId = 1;
            for (int i = 0; i < s.staffHistory; ++i)
                row(s.staff > 0 ? staffCode(i % s.staff) : manager, i);
            history.finish();
        }

        // Planned courses: the first twelve all cover today (a double-booked day with more courses than the day
        // window shows), the rest spread over the calendar's fifteen months.
        {
            Rows planned(sql, QStringLiteral("M_TRAIN_FUTURE"),
                         split("FutureID,TrainUserID,CourseTitle,VenID,VenCourseID,WarningDate,StartDate,Compulsory,"
                               "NumberOfDays,EndDate"));
            // The window runs from the first of the month two months back to the last day of the
            // month twelve months ahead.
            const QDate first = QDate(today.year(), today.month(), 1).addMonths(-2);
            const QDate last = QDate(today.year(), today.month(), 1).addMonths(13).addDays(-1);
            // Five days are kept off the end, so a course of up to five days starting at the
            // latest pick still ends inside the window.
            const int span = std::max(1, static_cast<int>(first.daysTo(last)) - 5);
            for (int i = 0; i < s.plannedCourses; ++i) {
                const bool busy = i < 12;
                // Busy courses start today, one day back or two days back, and last 3 to 5 days.
                // For i mod 3 = 2 that is a start two days back and 5 days, so every one of them
                // covers today.
                const QDate start = busy ? today.addDays(-(i % 3)) : first.addDays(pick(12, i, span));
                const int days = busy ? 3 + i % 3 : 1 + pick(13, i, 5);
                const int course = courseFor(14, i, 0);
                // Each planned course has its warning date 14 days before it starts, and every
                // third is compulsory.
                planned.add({i + 1, manager, courseTitle(course), vendorOf(course), course, stored(start.addDays(-14)),
                             stored(start), i % 3 ? QStringLiteral("N") : QStringLiteral("Y"), days,
                             stored(start.addDays(days - 1))});
            }
            planned.finish();
        }

        // Internal courses; the first is the examination, with every other question mandatory and one question
        // in ten having a further correct answer.
        const auto questionsOf = [&](int course) { return course == 1 ? s.examQuestions : s.questionsPerCourse; };
        // Zero-padded to four digits: course 1 gives "IC0001".
        const auto codeOf = [](int course) { return QStringLiteral("IC%1").arg(course, 4, 10, QLatin1Char('0')); };
        const auto titleOf = [](int course) {
            return course == 1 ? QStringLiteral("Site Safety Examination")
                               : QStringLiteral("%1 Refresher %2")
                                     .arg(QLatin1String(kTopics[static_cast<size_t>(course) % kTopics.size()]))
                                     .arg(course);
        };
        {
            Rows courses(sql, QStringLiteral("M_TRAINING_INTERNAL_COURSE"),
                         split("InternalCourseID,CourseCode,CourseTitle,CourseDescription,Rating,Qualifier,Category,"
                               "NumberOfQuestions,PassRate,DominoEffect,CourseActive,TimeLimit"));
            // The examination has no time limit (0); every other course has 600.
            for (int c = 1; c <= s.internalCourses; ++c)
                courses.add({c, codeOf(c), titleOf(c), QStringLiteral("What every employee needs to know."),
                             QStringLiteral("Basic"), QStringLiteral("Annual"),
                             QLatin1String(kCategories[static_cast<size_t>(c) % kCategories.size()]), questionsOf(c),
                             75, QStringLiteral("N"), QStringLiteral("Y"), c == 1 ? 0 : 600});
            courses.finish();
            // Left unset when there are no internal courses.
            if (s.internalCourses > 0) {
                company.examCourseId = 1;
                company.examCode = codeOf(1);
            }

            const QByteArray pictures[]
                = {readFile(QStringLiteral("answer-blue.jpg")), readFile(QStringLiteral("answer-firstaid.jpg")),
                   readFile(QStringLiteral("answer-warning.jpg"))};
            Rows questions(sql, QStringLiteral("M_TRAINING_INTERNAL_QUESTIONS"),
                           split("InternalQuestionID,InternalCourseID,Question,CorrectAnswer,MultipleCorrect,"
                                 "CorrectAnswer2,CorrectAnswer3,CorrectAnswer4,CorrectAnswer5,CorrectAnswer6,"
                                 "CorrectAnswer7,CorrectAnswer8,CorrectAnswer9,CorrectAnswer10,CorrectAnswer11,"
                                 "QuestionMandatory"));
            Rows answerRows(sql, QStringLiteral("M_TRAINING_INTERNAL_ANSWERS"),
                            split("InternalAnswerID,InternalQuestionID,AnswerNumber,AnswerText,PictureHeight,"
                                  "PictureWidth"));
            Rows pictureRows(sql, QStringLiteral("M_TRAINING_INTERNAL_ANSWERS_G"), split("InternalAnswerID,TheFile"));
            // Question and answer ids run on across all courses, not per course.
            int questionId = 0;
            int answerId = 0;
            for (int c = 1; c <= s.internalCourses; ++c) {
                for (int j = 0; j < questionsOf(c); ++j) {
                    ++questionId;
                    // Question ids run from 1 across all courses, so the further answer falls on
                    // every tenth question of the whole set.
                    const int correct = 1 + pick(15, questionId, answers);
                    // The further correct answer is the next answer number, wrapping round: with 4
                    // answers, a first answer of 4 gives 1. It is only set when there are at least
                    // two answers, so it never equals the first.
                    const bool further = answers > 1 && questionId % 10 == 0;
                    QVariantList row {
                        questionId,
                        c,
                        QStringLiteral("Question %1 of course %2: which of these is right?").arg(j + 1).arg(codeOf(c)),
                        correct,
                        further ? QStringLiteral("Y") : QStringLiteral("N"),
                        further ? correct % answers + 1 : 0};
                    // CorrectAnswer3 to CorrectAnswer11 are all 0.
                    for (int k = 0; k < 9; ++k)
                        row << 0;
                    // Questions of other courses are all mandatory; in the examination only the
                    // even-numbered positions are.
                    row << (c != 1 || j % 2 == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
                    questions.add(row);
                    for (int n = 1; n <= answers; ++n) {
                        ++answerId;
                        // Every pictureEvery-th answer id gets a picture. Odd ids are 64 by 48 and
                        // even ids 160 by 120, and the image is chosen by id mod 3.
                        const bool picture = s.pictureEvery > 0 && answerId % s.pictureEvery == 0;
                        answerRows.add(
                            {answerId, questionId, n, QStringLiteral("Answer %1 to question %2").arg(n).arg(questionId),
                             picture ? (answerId % 2 ? 48 : 120) : 0, picture ? (answerId % 2 ? 64 : 160) : 0});
                        if (picture)
                            pictureRows.add({answerId, pictures[answerId % 3]});
                    }
                }
            }
            questions.finish();
            answerRows.finish();
            pictureRows.finish();
        }

        // The manager's attempts; the first is at the examination and keeps all its question rows.
        {
            Rows attempts(sql, QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY"),
                          split("UserInternalHistoryID,TrainUserID,InternalCourseID,CourseCode,CourseTitle,"
                                "QuestionsForCourse,PercPassRate,PercObtained,PassFail,QADateTime,QADate,OutOfTime,"
                                "AbortExam,AbortComments"));
            Rows asked(sql, QStringLiteral("M_TRAIN_USER_INTERNAL_QA"),
                       split("UserQAID,UserInternalHistoryID,QuestionAsked,CorrectAnswer,UserAnswer,QuestionOrder"));
            int questionRow = 0;
            for (int i = 0; i < s.internalHistory; ++i) {
                const int id = i + 1;
                // Attempts cycle through the internal courses. With no courses they store course 0
                // and empty code and title, and questionsOf(0) gives questionsPerCourse.
                const int course = s.internalCourses > 0 ? 1 + i % s.internalCourses : 0;
                const int obtained = pick(16, i, 101);
                // Attempts fall 1 to 2,000 days back, at 10 o'clock with i mod 60 minutes. A mark
                // of 75 or more passes, and every fiftieth attempt is aborted.
                const QDate date = today.addDays(-1 - pick(17, i, 2000));
                const bool aborted = i % 50 == 49;
                attempts.add({id, manager, course, course > 0 ? codeOf(course) : QString(),
                              course > 0 ? titleOf(course) : QString(), questionsOf(course), 75, obtained,
                              obtained >= 75 ? QStringLiteral("P") : QStringLiteral("F"),
                              stored(date) + QStringLiteral(" 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                              stored(date), QStringLiteral("N"), aborted ? QStringLiteral("Y") : QStringLiteral("N"),
                              aborted ? QStringLiteral("Called away") : QString()});
                // The first attempt has its own question count. Question rows are numbered across
                // all attempts, and every fourth answer in an attempt is wrong.
                const int rows = id == 1 ? s.attemptQuestions : s.questionsPerAttempt;
                for (int q = 1; q <= rows; ++q)
                    asked.add({++questionRow, id, QStringLiteral("Question %1 of attempt %2").arg(q).arg(id),
                               QStringLiteral("The right answer"),
                               q % 4 ? QStringLiteral("The right answer") : QStringLiteral("Another answer"), q});
            }
            // Set only when at least one attempt exists.
            if (s.internalHistory > 0)
                company.attemptId = 1;
            attempts.finish();
            asked.finish();
        }

        // Document templates of this module and, every fifth, of another part of the suite.
        {
            Rows templates(sql, QStringLiteral("M_TDTEMP"),
                           split("TEMPLATE_NAME,TEMPLATE_CODE,TEMPLATE_NUMBER,TEMPSYSTEM"));
            // Codes take t mod 1000, so t = 7 gives "TRN007FRM" and t = 1007 gives the same code
            // again. Every fifth template belongs to the DOCCTRL system.
            for (int t = 1; t <= s.templates; ++t)
                templates.add({QStringLiteral("%1 record %2")
                                   .arg(QLatin1String(kTopics[static_cast<size_t>(pick(18, t, kTopics.size()))]))
                                   .arg(t),
                               QStringLiteral("TRN%1").arg(t % 1000, 3, 10, QLatin1Char('0')) + QStringLiteral("FRM"),
                               t, t % 5 ? QStringLiteral("TANDREL") : QStringLiteral("DOCCTRL")});
            templates.finish();
        }
    } catch (...) {
        // Undoes every table written so far before the exception continues to the caller.
        sql.rollback();
        throw;
    }
    // The commit is outside the try, so a failed commit throws without the rollback above.
    if (!sql.commit())
        throw std::runtime_error("commit: " + sql.lastError().text().toStdString());
    return company;
}

} // namespace testsupport
