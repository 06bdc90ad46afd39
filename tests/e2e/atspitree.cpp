// What a screen reader reads of the programs on the session's accessibility
// bus (at-spi2), for the tests to check:
//
//   atspi-tree dump APPLICATION      the application's windows as JSON: for
//                                    each object its role, name, states,
//                                    actions, labels and, where it shows,
//                                    its children
//   atspi-tree do SERVICE PATH ACTION  does the object's action of that name
//
// It speaks the bus's own interfaces (org.a11y.atspi.*) through QtDBus, as a
// screen reader does, so what it prints is what the application sends.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// An accessible object as the bus names it: the owning service and its object path, sent as a (so)
// structure.
struct Reference {
    QString service;
    QDBusObjectPath path;
};

// One entry of GetActions, read as an (sss) structure. Only name is used.
struct Action {
    QString name;
    QString description;
    QString keys;
};

// One entry of GetRelationSet: a relation type and its target objects, sent as (ua(so)).
struct Relation {
    uint type = 0;
    QList<Reference> targets;
};

} // namespace

// These declarations let QVariant and qdbus_cast carry the structures. main must still register
// them with QtDBus before any reply is read.
Q_DECLARE_METATYPE(Reference)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Relation)

namespace {

// Fields are written and read in the order of the wire signature. Each writer and reader pair must
// keep the same order, or replies will not match.
QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Action& action)
{
    argument.beginStructure();
    argument << action.name << action.description << action.keys;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Action& action)
{
    argument.beginStructure();
    argument >> action.name >> action.description >> action.keys;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Relation& relation)
{
    argument.beginStructure();
    argument << relation.type << relation.targets;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Relation& relation)
{
    argument.beginStructure();
    argument >> relation.type >> relation.targets;
    argument.endStructure();
    return argument;
}

constexpr int kCallTimeoutMs = 15000; // a sanitizer build on a busy machine answers slowly
constexpr int kMostObjects = 4000; // a runaway tree ends the dump, not the machine
// describe stops reading children at this depth and records a failure, so no dump is printed.
constexpr int kDeepest = 40;
constexpr uint kRelationLabelledBy = 2; // ATSPI_RELATION_LABELLED_BY
constexpr uint kShowing = 25;          // ATSPI_STATE_SHOWING

// AtspiStateType, in its order.
constexpr const char* kStates[] = {
    "invalid", "active", "armed", "busy", "checked", "collapsed", "defunct", "editable", "enabled",
    "expandable", "expanded", "focusable", "focused", "has-tooltip", "horizontal", "iconified", "modal",
    "multi-line", "multiselectable", "opaque", "pressed", "resizable", "selectable", "selected", "sensitive",
    "showing", "single-line", "stale", "transient", "vertical", "visible", "manages-descendants",
    "indeterminate", "required", "truncated", "animated", "invalid-entry", "supports-autocompletion",
    "selectable-text", "is-default", "visited", "checkable", "has-popup", "read-only",
};

// Reads the accessibility tree over one bus connection. All calls go through call(). It keeps only
// the first error in failure_, which is mutable so that the const query methods can record it.
// answer() and property() return an empty value on failure, so a tree read with missing data still
// completes, and main then decides from failure() whether to print it.
class Bus {
public:
    explicit Bus(QDBusConnection connection) : connection_(std::move(connection)) {}

    // The answer, or nothing when the call failed; failure() then says why,
    // so that a tree read while the bus was slow is not taken for the truth.
    std::optional<QDBusMessage> call(const Reference& object, const QString& interface, const QString& method,
                                     const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
        message.setArguments(arguments);
        // A blocking call that waits at most kCallTimeoutMs.
        QDBusMessage reply = connection_.call(message, QDBus::Block, kCallTimeoutMs);
        // A reply with no arguments also counts as failure, because answer() and property() read
        // its first argument.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return reply;
        // Later errors do not overwrite the first one, so the message points at where the read
        // first went wrong.
        if (failure_.isEmpty())
            failure_ = QStringLiteral("%1 of %2: %3 %4")
                           .arg(method, object.path.path(), reply.errorName(), reply.errorMessage());
        return std::nullopt;
    }

    template <typename T>
    T answer(const Reference& object, const QString& interface, const QString& method,
             const QVariantList& arguments = {}) const
    {
        const std::optional<QDBusMessage> reply = call(object, interface, method, arguments);
        // On failure this returns a default-constructed T, such as an empty list or 0.
        return reply ? qdbus_cast<T>(reply->arguments().constFirst()) : T();
    }

    QVariant property(const Reference& object, const QString& interface, const QString& name) const
    {
        const std::optional<QDBusMessage> reply =
            call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        // Properties.Get answers with a variant wrapped in a QDBusVariant, which is unwrapped
        // here.
        return reply ? reply->arguments().constFirst().value<QDBusVariant>().variant() : QVariant();
    }

    const QString& failure() const { return failure_; }
    // It is const because failure_ is mutable. main clears it before each dump.
    void forgetFailure() const { failure_.clear(); }

    QList<Reference> children(const Reference& object) const
    {
        return answer<QList<Reference>>(object, kAccessible, QStringLiteral("GetChildren"));
    }

    QString name(const Reference& object) const
    {
        return property(object, kAccessible, QStringLiteral("Name")).toString();
    }

    // The object and, where it shows, its parts. What does not show is not
    // read out: of such an object only its states are told.
    QJsonObject describe(const Reference& object, int depth, int& budget) const
    {
        QJsonObject node;
        node[u"service"] = object.service;
        node[u"path"] = object.path.path();
        QJsonArray states;
        // GetState returns the state set as 32-bit words. State n is bit n % 32 of word n / 32.
        // For example, word 0 bit 25 is index 25, "showing". Only the first two words are read,
        // and an index past kStates is printed as its number.
        const QList<uint> words = answer<QList<uint>>(object, kAccessible, QStringLiteral("GetState"));
        for (qsizetype word = 0; word < words.size() && word < 2; ++word)
            for (uint bit = 0; bit < 32; ++bit)
                if (words[word] & (1u << bit)) {
                    const std::size_t index = std::size_t(word) * 32 + bit;
                    states.append(index < std::size(kStates) ? QString::fromLatin1(kStates[index])
                                                             : QString::number(index));
                }
        node[u"states"] = states;
        // This is set now so that a node returned early for not showing still has a children key.
        node[u"children"] = QJsonArray();
        // An object whose state could not be read counts as not showing.
        const bool showing = !words.isEmpty() && (words[0] & (1u << kShowing));
        // The root at depth 0 is always described in full, whether it shows or not.
        if (depth > 0 && !showing)
            return node;

        // The number is what a screen reader goes by; the name is the toolkit's.
        node[u"role"] = int(answer<uint>(object, kAccessible, QStringLiteral("GetRole")));
        node[u"roleName"] = answer<QString>(object, kAccessible, QStringLiteral("GetRoleName"));
        node[u"name"] = name(object);
        node[u"description"] = property(object, kAccessible, QStringLiteral("Description")).toString();

        const QStringList interfaces = answer<QStringList>(object, kAccessible, QStringLiteral("GetInterfaces"));
        QJsonArray actions;
        // GetActions is only asked of objects that list the Action interface.
        if (interfaces.contains(kAction))
            for (const Action& action : answer<QList<Action>>(object, kAction, QStringLiteral("GetActions")))
                actions.append(action.name);
        node[u"actions"] = actions;

        QJsonArray labels;
        // Only labelled-by relations are kept. Each label costs one more Name call.
        for (const Relation& relation : answer<QList<Relation>>(object, kAccessible, QStringLiteral("GetRelationSet")))
            if (relation.type == kRelationLabelledBy)
                for (const Reference& label : relation.targets)
                    labels.append(name(label));
        node[u"labelledBy"] = labels;

        QJsonArray parts;
        // At the depth limit the children are not read, and the failure stops main from printing
        // the tree.
        if (depth >= kDeepest)
            failure_ = QStringLiteral("objects nested deeper than %1").arg(kDeepest);
        else
            for (const Reference& child : children(object)) {
                // budget is shared by reference through the whole recursion and counts every child
                // read. Once kMostObjects children have been described, the next one records the
                // failure and stops this loop.
                if (--budget < 0) {
                    failure_ = QStringLiteral("more than %1 objects").arg(kMostObjects);
                    break;
                }
                parts.append(describe(child, depth + 1, budget));
            }
        node[u"children"] = parts;
        return node;
    }

    // Interface names used for the calls; main uses kAction too.
    static constexpr QLatin1StringView kAccessible{"org.a11y.atspi.Accessible"};
    static constexpr QLatin1StringView kAction{"org.a11y.atspi.Action"};

private:
    QDBusConnection connection_;
    mutable QString failure_;
};

// The accessibility bus is a bus of its own; the session bus tells where.
std::optional<QDBusConnection> accessibilityBus()
{
    // The session bus's org.a11y.Bus returns the accessibility bus's address.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(ask, QDBus::Block, kCallTimeoutMs);
    if (!address.isValid() || address.value().isEmpty())
        return std::nullopt;
    // The connection is opened under the name "atspi".
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("atspi"));
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// Prints the reason and returns 1, which main uses as its exit code. A wrong argument list exits
// with 2 instead.
int fail(const char* text)
{
    std::fprintf(stderr, "atspi-tree: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // This registration must come before any reply is read into these types.
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    qDBusRegisterMetaType<Action>();
    qDBusRegisterMetaType<QList<Action>>();
    qDBusRegisterMetaType<Relation>();
    qDBusRegisterMetaType<QList<Relation>>();

    const QStringList arguments = app.arguments().mid(1);
    // Each mode needs exactly its own argument count. Anything else gets the usage text.
    const bool dump = arguments.size() == 2 && arguments[0] == u"dump";
    const bool act = arguments.size() == 4 && arguments[0] == u"do";
    if (!dump && !act) {
        std::fputs("usage: atspi-tree dump APPLICATION | atspi-tree do SERVICE PATH ACTION\n", stderr);
        return 2;
    }
    const std::optional<QDBusConnection> connection = accessibilityBus();
    if (!connection)
        return fail("no accessibility bus on the session bus");
    const Bus bus(*connection);

    if (act) {
        const Reference object{arguments[1], QDBusObjectPath(arguments[2])};
        // The action is found by name, and its index in this list is what DoAction takes. The
        // first action with that name wins.
        const auto actions = bus.answer<QList<Action>>(object, Bus::kAction, QStringLiteral("GetActions"));
        for (qsizetype index = 0; index < actions.size(); ++index)
            if (actions[index].name == arguments[3])
                return bus.answer<bool>(object, Bus::kAction, QStringLiteral("DoAction"), {int(index)})
                           ? 0
                           : fail(qPrintable(bus.failure().isEmpty() ? QStringLiteral("the action was refused")
                                                                     : bus.failure()));
        // If GetActions itself failed, the bus error is reported instead of "no such action".
        return fail(qPrintable(bus.failure().isEmpty() ? QStringLiteral("the object has no such action")
                                                       : bus.failure()));
    }

    // The registry root's children are the applications on the bus.
    const Reference registry{QStringLiteral("org.a11y.atspi.Registry"),
                             QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    for (const Reference& application : bus.children(registry)) {
        // Names are compared without case. Only the first matching application is dumped.
        if (bus.name(application).compare(arguments[1], Qt::CaseInsensitive) != 0)
            continue;
        int budget = kMostObjects;
        bus.forgetFailure(); // another program that went meanwhile is none of ours
        const QJsonObject tree = bus.describe(application, 0, budget);
        // A timeout, a tree too deep or too many objects all leave a failure, and then no JSON is
        // printed.
        if (!bus.failure().isEmpty())
            return fail(qPrintable(bus.failure()));
        // The tree is printed as one compact JSON line.
        std::fputs(QJsonDocument(tree).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    return fail("no such application on the accessibility bus");
}
