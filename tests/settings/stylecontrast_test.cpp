// Contrast of text against what it is drawn on, for every colour pair of the
// style sheet and for the colours the code sets itself: at least 4.5:1, and
// 3:1 for disabled text (exempt from the rule, but it must stay readable).
#include <QAbstractItemView>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "settings/appimages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace {

constexpr double kTextContrast = 4.5;
constexpr double kDisabledContrast = 3.0;
// What a rule that sets no background is drawn on: the window or a card.
const QStringList kSurroundings = {QStringLiteral("#161C24"), QStringLiteral("#1E2630")};

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QString& hex)
{
    const uint rgb = hex.mid(1).toUInt(nullptr, 16);
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double contrast(const QString& a, const QString& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One selector of the sheet, split into what it styles and in which states.
struct Selector {
    QString element; // scope, type, id and subcontrol without the states
    QString scope;   // the ancestor part of a descendant selector
    QString type;
    QString id;
    QString subcontrol;
    std::set<QString> states;
    int order = 0;

    int specificity() const
    {
        return (id.isEmpty() ? 0 : 100) + 10 * int(states.size() + (subcontrol.isEmpty() ? 0 : 1))
             + (type == u"QWidget" ? 0 : 1) + (scope.isEmpty() ? 0 : 1);
    }
};

struct Rule {
    Selector selector;
    std::map<QString, QString> colours; // property -> "#RRGGBB" or "transparent"
};

std::optional<Selector> parseSelector(const QString& text)
{
    static const QRegularExpression simple(
        QStringLiteral(R"(^(?:(\S+)\s+)?([A-Za-z]+)(?:#([A-Za-z]+))?((?:::?[a-z-]+)*)$)"));
    const auto match = simple.match(text.simplified());
    if (!match.hasMatch())
        return std::nullopt;
    Selector s;
    s.scope = match.captured(1);
    s.type = match.captured(2);
    s.id = match.captured(3);
    static const QRegularExpression part(QStringLiteral(R"((::?)([a-z-]+))"));
    for (const auto& p : part.globalMatch(match.captured(4))) {
        if (p.captured(1) == u"::")
            s.subcontrol = p.captured(2);
        else if (p.captured(2) != u"horizontal" && p.captured(2) != u"vertical")
            s.states.insert(p.captured(2));
    }
    s.element = (s.scope.isEmpty() ? QString() : s.scope + u' ') + s.type + (s.id.isEmpty() ? QString() : u'#' + s.id)
              + (s.subcontrol.isEmpty() ? QString() : QStringLiteral("::") + s.subcontrol);
    return s;
}

QString colourValue(const QString& value)
{
    static const QRegularExpression hex(QStringLiteral(R"(#[0-9A-Fa-f]{6}\b)"));
    if (value.contains(u"transparent"))
        return QStringLiteral("transparent");
    const auto match = hex.match(value);
    return match.hasMatch() ? match.captured(0).toUpper() : QString();
}

std::vector<Rule> parseSheet(const QString& sheet)
{
    QString text = sheet;
    text.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression block(QStringLiteral(R"(([^{}]+)\{([^}]*)\})"));
    std::vector<Rule> rules;
    int order = 0;
    for (const auto& b : block.globalMatch(text)) {
        std::map<QString, QString> colours;
        for (const QString& declaration : b.captured(2).split(u';')) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon < 0)
                continue;
            QString name = declaration.left(colon).trimmed();
            const QString value = colourValue(declaration.mid(colon + 1));
            if (name == u"background-color")
                name = QStringLiteral("background");
            if (!value.isEmpty()
                && (name == u"color" || name == u"background" || name == u"selection-color"
                    || name == u"selection-background-color"))
                colours[name] = value;
        }
        for (const QString& selectorText : b.captured(1).split(u',')) {
            std::optional<Selector> selector = parseSelector(selectorText);
            if (!selector) {
                ADD_FAILURE() << "selector the check does not understand: " << selectorText.trimmed().toStdString();
                continue;
            }
            selector->order = order++;
            rules.push_back({*selector, colours});
        }
    }
    return rules;
}

// Whether a rule reaches an element in the given states: the same scope and
// subcontrol, its type or QWidget, its id or none, and a subset of the states.
bool reaches(const Selector& rule, const Selector& element, const std::set<QString>& states)
{
    if (rule.scope != element.scope || rule.subcontrol != element.subcontrol)
        return false;
    if (rule.type != element.type && rule.type != u"QWidget")
        return false;
    if (!rule.id.isEmpty() && rule.id != element.id)
        return false;
    return std::includes(states.begin(), states.end(), rule.states.begin(), rule.states.end());
}

// The colour a property ends with for an element in the given states: the
// most specific rule wins, the later one among equals.
QString resolve(const std::vector<Rule>& rules, const Selector& element, const std::set<QString>& states,
                const QString& property)
{
    const Rule* best = nullptr;
    for (const Rule& rule : rules) {
        if (!rule.colours.count(property) || !reaches(rule.selector, element, states))
            continue;
        if (!best || rule.selector.specificity() > best->selector.specificity()
            || (rule.selector.specificity() == best->selector.specificity()
                && rule.selector.order > best->selector.order))
            best = &rule;
    }
    return best ? best->colours.at(property) : QString();
}

struct Failure {
    QString what;
    double ratio;
    double needed;
};

// Every element of the sheet in every state the sheet knows of (alone, and
// disabled together with each), with its text colour on its background.
std::vector<Failure> checkSheet(const QString& sheet)
{
    const std::vector<Rule> rules = parseSheet(sheet);
    std::map<QString, Selector> elements;
    std::set<QString> knownStates;
    for (const Rule& rule : rules) {
        elements.emplace(rule.selector.element, rule.selector);
        knownStates.insert(rule.selector.states.begin(), rule.selector.states.end());
    }
    std::vector<std::set<QString>> stateSets = {{}};
    for (const QString& state : knownStates) {
        stateSets.push_back({state});
        if (state != u"disabled")
            stateSets.push_back({state, QStringLiteral("disabled")});
    }
    std::vector<Failure> failures;
    for (const auto& [name, element] : elements) {
        for (const auto& states : stateSets) {
            const double needed = states.count(QStringLiteral("disabled")) ? kDisabledContrast : kTextContrast;
            for (const auto& [textProperty, backgroundProperty] :
                 {std::pair{QStringLiteral("color"), QStringLiteral("background")},
                  std::pair{QStringLiteral("selection-color"), QStringLiteral("selection-background-color")}}) {
                const QString text = resolve(rules, element, states, textProperty);
                if (text.isEmpty() || text == u"transparent")
                    continue;
                QString background = resolve(rules, element, states, backgroundProperty);
                const QStringList backgrounds =
                    background.isEmpty() || background == u"transparent" ? kSurroundings : QStringList{background};
                for (const QString& under : backgrounds) {
                    const double ratio = contrast(text, under);
                    if (ratio < needed) {
                        QStringList stateList(states.begin(), states.end());
                        failures.push_back({name + (states.empty() ? QString() : u':' + stateList.join(u':')) + u' ' + text
                                                + QStringLiteral(" on ") + under,
                                            ratio, needed});
                    }
                }
            }
        }
    }
    return failures;
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(StyleContrast, EveryTextColourOfTheStyleSheetStandsOutFromItsBackground)
{
    const QString sheet = readFile(QStringLiteral(PRESENTER_SOURCE_DIR "/resources/style/presenter.qss"));
    ASSERT_FALSE(sheet.isEmpty());
    for (const Failure& f : checkSheet(sheet))
        ADD_FAILURE() << f.what.toStdString() << ": " << f.ratio << ":1, needs " << f.needed << ":1";
}

// The check itself, on small sheets: a state that changes only the background
// is paired with the colour of the plain rule, a disabled state with the
// background of a rule with an id.
TEST(StyleContrast, TheCheckPairsColoursThroughTheCascade)
{
    struct Case {
        const char* sheet;
        size_t failures;
    };
    const Case cases[] = {
        {"QPushButton { background: #2A3441; color: #F4F6F8; }", 0},
        {"QPushButton { background: #2A3441; color: #F4F6F8; } QPushButton:hover { background: #3A8BE0; }", 1},
        {"QPushButton { color: #F4F6F8; } QPushButton#Primary { background: #2F7DD1; }"
         " QPushButton:disabled { color: #6B7580; }", 2}, // Primary: light on blue, then grey on blue
        {"QLabel#Muted { color: #6B7580; }", 2},          // on the window and on a card
        {"QLabel:disabled { color: #6B7580; }", 0},       // disabled: 3:1 is enough
        // Dark grey on the window, on a card, selected, and selected and disabled.
        {"QMenu::item:selected { background: #2A3A4C; } QMenu::item { color: #3A4452; }", 4},
        {"QComboBox QAbstractItemView { background: #FFFFFF; selection-background-color: #000000;"
         " selection-color: #111111; color: #000000; }", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkSheet(QString::fromUtf8(c.sheet)).size(), c.failures) << c.sheet;
}

// Colours that the code writes into style sheets or rich text ("color: #..."
// or a constant named ...Color): drawn on their own background when the same
// text gives one, else on the window or a card.
TEST(StyleContrast, ColoursSetInTheCodeStandOutFromTheirBackground)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression textColour(QStringLiteral(R"((?<![-\w])color\s*:\s*(#[0-9A-Fa-f]{6}))"));
    static const QRegularExpression background(QStringLiteral(R"(background(?:-color)?\s*:\s*(#[0-9A-Fa-f]{6}))"));
    static const QRegularExpression namedColour(
        QStringLiteral(R"re(\w*Color\s*=\s*QStringLiteral\("(#[0-9A-Fa-f]{6})"\))re"));
    int checked = 0;
    QDirIterator it(QStringLiteral(PRESENTER_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString code = readFile(path);
        QList<QPair<QString, QStringList>> pairs; // text colour, what it is drawn on
        for (const auto& l : literal.globalMatch(code)) {
            const QString text = l.captured(1);
            const auto under = background.match(text);
            for (const auto& c : textColour.globalMatch(text))
                pairs.append({c.captured(1), under.hasMatch() ? QStringList{under.captured(1)} : kSurroundings});
        }
        for (const auto& c : namedColour.globalMatch(code))
            pairs.append({c.captured(1), kSurroundings});
        for (const auto& [text, backgrounds] : pairs)
            for (const QString& under : backgrounds) {
                ++checked;
                EXPECT_GE(contrast(text, under), kTextContrast)
                    << path.toStdString() << ": " << text.toStdString() << " on " << under.toStdString();
            }
    }
    EXPECT_GT(checked, 0);
}

} // namespace

namespace {

double contrast(const QColor& a, const QColor& b) { return contrast(a.name(), b.name()); }

// Every text of a dialog shown with our style sheet, against what it is
// drawn on as the dialog resolves its colours: a list's text on the list, a
// label's on the dialog.
QStringList unreadableTexts(QWidget& dialog)
{
    dialog.setStyleSheet(appimages::styleSheet());
    dialog.show();
    QCoreApplication::processEvents();
    QStringList faults;
    const QColor window = dialog.palette().color(QPalette::Window);
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const auto* list = qobject_cast<QAbstractItemView*>(widget);
        const auto* label = qobject_cast<QLabel*>(widget);
        if (!list && !(label && !label->text().isEmpty()))
            continue;
        const QPalette palette = widget->palette();
        const QColor text = palette.color(list ? QPalette::Text : QPalette::WindowText);
        const QColor ground = list ? palette.color(QPalette::Base) : window;
        const double ratio = contrast(text, ground);
        if (ratio < kTextContrast)
            faults.append(QStringLiteral("%1 \"%2\": %3 on %4, %5:1")
                              .arg(QLatin1String(widget->metaObject()->className()), label ? label->text() : QString(),
                                   text.name(), ground.name())
                              .arg(ratio, 0, 'f', 2));
    }
    dialog.hide();
    return faults;
}

} // namespace

TEST(StyleContrast, TheDialogsWeOpenAreReadable)
{
    QTemporaryDir dir;
    QFile(dir.filePath(QStringLiteral("handout.pdf"))).open(QIODevice::WriteOnly);
    // The file chooser as the share page opens it (the toolkit's own, where
    // the desktop offers none of its own).
    QFileDialog chooser(nullptr, QStringLiteral("Choose a file"), dir.path());
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    const QStringList chooserFaults = unreadableTexts(chooser);
    EXPECT_TRUE(chooserFaults.isEmpty()) << chooserFaults.join(QStringLiteral("\n")).toStdString();

    QMessageBox alert(QMessageBox::Warning, QStringLiteral("File too large"), QStringLiteral("File too large"));
    alert.setInformativeText(QStringLiteral("Choose a file under 10 MB."));
    const QStringList alertFaults = unreadableTexts(alert);
    EXPECT_TRUE(alertFaults.isEmpty()) << alertFaults.join(QStringLiteral("\n")).toStdString();
}

TEST(StyleContrast, ASwitchStandsOutFromTheCardItIsOn)
{
    // A control's outline needs 3:1 against what is around it: the outermost
    // ring of each switch's track, read across its middle row.
    constexpr double kBoundaryContrast = 3.0;
    const QColor card(0x1E, 0x26, 0x30);
    for (const char* name : {"SwitchOff", "SwitchOn", "SwitchOnline"}) {
        const QImage image = appimages::pixmap(QLatin1String(name), QSize(52, 30), 1.0).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        double best = 0;
        for (int x = 0; x < 4; ++x) { // the knob starts at 4
            const QColor pixel = image.pixelColor(x, 15);
            if (pixel.alpha() < 250)
                continue; // the edge drawn half over the card
            best = std::max(best, contrast(pixel, card));
        }
        EXPECT_GE(best, kBoundaryContrast) << name;
    }
}
