/*
 * Keeps the chain of effect links shown in the main window. Each link is a plug-in object in the
 * 1-based collection plugins_, with a parallel 0-based entry in links_ holding its name, frozen
 * parameters and control widget; every change to one is made to the other. Row n of the window's
 * control arrays shows link n: placeRow sizes one row, and arrangeRows re-places rows after a move
 * or removal. Confirming every link freezes its parameters and offers the run. Previews instead
 * pack each control's current values and run the links on a document opened in the engine.
 */
#include "plugins/plugin_manager.h"

#include "plugins/hosted_control.h"
#include "shell/common.h"
#include "shell/frm_main.h"
#include "shell/twips.h"

#include "batch/chain_file.h"
#include "batch/chain_runner.h"
#include "batch/chain_values.h"
#include "batch/worker_pool.h"

#include "automation/error.h"
#include "automation/server.h"
#include "automation/widgets/control.h"
#include "automation/widgets/dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <vector>

namespace texmill {

namespace {

const QString linkAdded = QStringLiteral("效果添加成功！");
const QString creatingPreview = QStringLiteral("正常创建预览，请稍候...");
const QString confirmCaption = QStringLiteral("确认");
const QString unconfirmCaption = QStringLiteral("取消确认");
const QString allReadyQuestion = QStringLiteral("所有插件都已准备就绪。确定开始批量修改？");
// Appended to the plug-in's name when its control's pack gives something other than a collection.
const QString packedNoCollection = QStringLiteral("插件的参数控件没有给出参数集合");

const QString chainSaved = QStringLiteral("处理链已保存到");
const QString chainOpened = QStringLiteral("已载入处理链：");

// OpenChain collects each missing plug-in once; they are joined here into one message.
QString pluginsMissing(const QStringList& names)
{
    return QStringLiteral("处理链中的插件没有安装：%1。未载入任何效果。").arg(names.join(QStringLiteral("、")));
}

// A caption is drawn this far below the top of its icon.
constexpr float captionOffset = 240.0f;

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A failed offer or creation leaves its elements behind, hidden; the next one at that position
// takes them over, since an element cannot be made twice.
template <typename Control>
Control* elementOrMake(ControlFamily<Control>& family, int n)
{
    if (Control* existing = family.element(n))
        return existing;
    return family.make(n);
}

// Unlike elementOrMake this never makes an element: a row that must already stand raises
// SubscriptOutOfRange, with the family's name and the index in parentheses.
template <typename Control>
Control* existingElement(const ControlFamily<Control>& family, int n)
{
    Control* element = family.element(n);
    if (!element)
        automation::raise(automation::SubscriptOutOfRange, "texmill",
                          automation::standardDescription(automation::SubscriptOutOfRange) + "：" +
                              family.name().toStdString() + "(" + std::to_string(n) + ")");
    return element;
}

// Every placement enables the element; setRowEditable disables afterwards what a confirmed row
// must not offer.
void showAt(QWidget* control, const Twips& rect)
{
    placeControl(control, rect);
    control->show();
    control->setEnabled(true);
}

// Saves a copy of `document` as PNG at `path`, then closes it without saving.
void saveCopyAndClose(const automation::Value& document, const QString& path, bool edgePadding)
{
    const automation::Value options(automation::createObject("Photoshop.PNGSaveOptions"));
    options.let("interlaced", automation::False);
    // Asked for only when wanted, as the run asks for it.
    if (edgePadding)
        options.let("EdgePadding", automation::True);
    document.call("saveas", {utf8(path), options, automation::True});
    document.call("Close", {2});
}

}  // namespace

// The chain starts empty, and plugins_ and links_ grow only through CreatePlugin.
PluginManager::PluginManager(frmMain& window)
    : window_(window), plugins_(automation::make<automation::Collection>())
{
}

PluginManager::~PluginManager() = default;

std::int32_t PluginManager::NewAvailablePlugin(const QString& szName, const QString& captionText, QString* whyNot)
{
    // Positions count only offers that succeeded, since a failed one never reaches
    // availablePlugins_; the next offer reuses the failed one's hidden elements at the same n.
    const int n = static_cast<int>(availablePlugins_.size()) + 1;
    PictureBox* icon = nullptr;
    QLabel* caption = nullptr;
    // Any failure hides what was shown, reports the description through whyNot when it is given
    // and through the log, and returns 0; success returns 1.
    try {
        icon = elementOrMake(*window_.picPlugins, n);
        caption = elementOrMake(*window_.Label4, n);

        // One icon height plus one template top apart, the first where the template stands.
        const Twips iconTemplate = controlGeometry(window_.picPlugins->templateElement());
        // With a template top of 120 and a height of 480 twips, icon 1 stands at 120 and icon 2 at
        // 480 + 240 = 720.
        const float top = iconTemplate.height * static_cast<float>(n - 1) + iconTemplate.top * static_cast<float>(n);
        placeControl(icon, {iconTemplate.left, top, iconTemplate.width, iconTemplate.height});
        const std::filesystem::path name = utf8(szName);
        icon->setPicture(loadPictureFile(window_.programFolder() / "plug-ins" / name / (name.string() + ".bmp")));
        icon->show();

        const Twips captionTemplate = controlGeometry(window_.Label4->templateElement());
        // A caption file is the plug-in author's text, never markup for the label to interpret.
        caption->setTextFormat(Qt::PlainText);
        // An empty caption text falls back to the plug-in's name.
        caption->setText(captionText.isEmpty() ? szName : captionText);
        // A name longer than the template's width would be cut off; the caption grows to fit it.
        const float width =
            std::max(captionTemplate.width, static_cast<float>(caption->sizeHint().width()) * TwipsPerPixel);
        placeControl(caption, {captionTemplate.left, top + captionOffset, width, captionTemplate.height});
        caption->show();

        availablePlugins_.append(szName);
        return 1;
    } catch (const std::exception& failure) {
        if (icon)
            icon->hide();
        if (caption)
            caption->hide();
        const QString description = Common::DescribeError(Common::AsAutomationError(failure));
        if (whyNot)
            *whyNot = description;
        Common::AppendLog(window_, description, false);
        return 0;
    }
}

void PluginManager::CreatePlugin(const QString& szName)
{
    // The new link's 1-based position, one past the last link.
    const int n = plugins_->count() + 1;
    // Elements are collected as they are made, so a failure hides exactly the row elements that
    // were reached.
    std::vector<QWidget*> row;
    QPointer<QWidget> hostedWidget;
    bool appended = false;
    try {
        PictureBox* panel = elementOrMake(*window_.PluginPanel, n);
        row.push_back(panel);
        QPushButton* upward = elementOrMake(*window_.upward, n);
        row.push_back(upward);
        QPushButton* downward = elementOrMake(*window_.downward, n);
        row.push_back(downward);
        QPushButton* confirm = elementOrMake(*window_.confirm, n);
        row.push_back(confirm);
        QPushButton* remove = elementOrMake(*window_.delete_, n);
        row.push_back(remove);

        // For szName Invert, the plug-in is InvertPlugin.Invert and its control is
        // Invertcontrol.Invert.
        const automation::Value plugin(automation::createObject(utf8(szName + "Plugin." + szName)));
        const automation::Ref<automation::Control> control =
            automation::createControl(utf8(szName + "control." + szName));
        QWidget* widget = control->widget();
        hostedWidget = widget;
        widget->setParent(panel);
        // Controls are named by 0-based position, so link 1's control is PluginCtrl0; arrangeRows
        // renames them when links move.
        const QString controlName = QStringLiteral("PluginCtrl") + QString::number(n - 1);
        widget->setObjectName(controlName);
        widget->setAccessibleDescription(controlName);
        // A click on the control is the control's; it must not reach the row's panel and ask for
        // a preview.
        widget->setAttribute(Qt::WA_NoMousePropagation);
        const QPoint inside = panel->contentsRect().topLeft();
        placeControl(widget, pixelsToTwips(QRect(inside, widget->size())));
        const automation::Value wrapper(automation::make<HostedControl>(control, widget));
        plugin.set("Control", wrapper);

        // The row is sized from the height the wrapper reports, before the link joins the chain.
        placeRow(n, wrapper.get("Height").toSingle());

        wrapper.let("Visible", automation::True);
        // plugins_ and links_ gain the link together, so their positions stay equal.
        plugins_->add(plugin);
        links_.push_back({szName, {}, widget});
        // From here on the link stands, and a later failure is only logged with nothing undone.
        appended = true;
        updateRowStates();
        Common::AppendLog(window_, szName + linkAdded, false);
    } catch (const std::exception& failure) {
        if (!appended) {
            for (QWidget* control : row)
                control->hide();
            // The QPointer is null if the widget was never reached or is already gone, and
            // deleting null does nothing.
            delete hostedWidget.data();
        }
        Common::AppendLog(window_, Common::DescribeError(Common::AsAutomationError(failure)), false);
    }
}

void PluginManager::placeRow(int n, float controlHeight)
{
    // Row n is placed from the heights of panel elements 0 through n-1, so the rows above must
    // already stand where they will stay.
    PictureBox* panel = existingElement(*window_.PluginPanel, n);
    // Rows stand one template top apart, below the source panel. The heights are summed
    // into a whole number of twips, as the window keeps its row positions.
    std::int32_t heightsAbove = 0;
    for (int k = 0; k < n; ++k)
        heightsAbove = automation::roundToInt32(static_cast<double>(heightsAbove) +
                                                controlGeometry(window_.PluginPanel->element(k)).height);
    const Twips panelTemplate = controlGeometry(window_.PluginPanel->templateElement());
    // With a template top of 120 and element 0 being 2000 twips high, row 1 stands at 240 + 2000 =
    // 2240.
    const float top = panelTemplate.top * static_cast<float>(n + 1) + static_cast<float>(heightsAbove);

    // The confirm button takes what the three one-line buttons leave of the row; a control
    // too low to leave it one line of its own gets a row that high all the same. The panel
    // takes the control inside its border, which it would cover otherwise.
    const Twips upwardTemplate = controlGeometry(window_.upward->templateElement());
    const float U = upwardTemplate.height;
    const float border = static_cast<float>(panel->height() - panel->contentsRect().height()) * TwipsPerPixel;
    // With U = 360 and a control 1000 high in a 30-twip border, H = max(1030, 1440) = 1440 and the
    // confirm button gets 360; a control 2000 high gives H = 2030 and a confirm button of 950.
    const float H = std::max(controlHeight + border, 4 * U);
    showAt(panel, {panelTemplate.left, top, controlGeometry(panel).width, H});

    const float L = upwardTemplate.left;
    const float confirmHeight = H - 3 * U;
    const Twips removeTemplate = controlGeometry(window_.delete_->templateElement());
    const Twips downwardTemplate = controlGeometry(window_.downward->templateElement());
    // From top to bottom the row holds upward, confirm, delete and downward, all at the upward
    // template's left.
    showAt(existingElement(*window_.upward, n), {L, top, upwardTemplate.width, U});
    showAt(existingElement(*window_.confirm, n),
           {L, top + U, controlGeometry(window_.confirm->templateElement()).width, confirmHeight});
    showAt(existingElement(*window_.delete_, n),
           {L, top + U + confirmHeight, removeTemplate.width, removeTemplate.height});
    showAt(existingElement(*window_.downward, n),
           {L, top + 2 * U + confirmHeight, downwardTemplate.width, downwardTemplate.height});
}

void PluginManager::Exchange(std::int16_t index1, std::int16_t index2)
{
    // Both links are looked up before anything changes, so a bad position leaves the chain as it
    // was. The rows are not moved here; MoveLink re-places them afterwards.
    const automation::Value first = link(index1);
    const automation::Value second = link(index2);
    // A new collection in the new order replaces plugins_; with equal indexes it comes out the
    // same as before.
    auto exchanged = automation::make<automation::Collection>();
    for (std::int32_t k = 1; k <= plugins_->count(); ++k)
        exchanged->add(k == index1 ? second : k == index2 ? first : plugins_->item(k));
    plugins_ = exchanged;
    // links_ is swapped to match, each of its positions one less than in plugins_.
    std::swap(links_[static_cast<std::size_t>(index1 - 1)], links_[static_cast<std::size_t>(index2 - 1)]);
}

void PluginManager::Remove(std::int16_t Index)
{
    link(Index);  // a position with no link fails here, before anything changes
    const auto position = static_cast<std::size_t>(Index - 1);
    auto remaining = automation::make<automation::Collection>();
    for (std::int32_t k = 1; k <= plugins_->count(); ++k)
        if (k != Index)
            remaining->add(plugins_->item(k));
    // The old count names the last row, the one whose elements are hidden below.
    const int rowsBefore = plugins_->count();
    plugins_ = remaining;
    // The removed link's control goes with it, and its HostedControl then raises ObjectNotSet when
    // asked for height or visibility.
    delete links_[position].control.data();
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(position));
    // The rows below move up; the last row's elements stay behind, hidden, for the next link.
    for (QWidget* part : std::initializer_list<QWidget*>{
             window_.PluginPanel->element(rowsBefore), window_.upward->element(rowsBefore),
             window_.confirm->element(rowsBefore), window_.delete_->element(rowsBefore),
             window_.downward->element(rowsBefore)})
        part->hide();
    // Every row from the removed position down is re-placed, which fills the gap.
    arrangeRows(Index);
}

void PluginManager::MoveLink(std::int16_t Index, int step)
{
    // A step of -1 moves the link up and +1 moves it down; a move past either end, such as link 1
    // moving up, does nothing.
    const int other = Index + step;
    if (other < 1 || other > plugins_->count())
        return;
    Exchange(Index, static_cast<std::int16_t>(other));
    // Re-placing starts at the upper of the two rows, since every row below it may shift.
    arrangeRows(std::min<int>(Index, other));
}

void PluginManager::arrangeRows(int from)
{
    // Rows are placed from the top down, because placeRow reads the heights of the rows above.
    for (int n = from; n <= plugins_->count(); ++n) {
        QWidget* control = links_[static_cast<std::size_t>(n - 1)].control;
        PictureBox* panel = existingElement(*window_.PluginPanel, n);
        // The control moves into the panel of its new row and takes that position's name.
        control->setParent(panel);
        const QString controlName = QStringLiteral("PluginCtrl") + QString::number(n - 1);
        control->setObjectName(controlName);
        control->setAccessibleDescription(controlName);
        placeControl(control, pixelsToTwips(QRect(panel->contentsRect().topLeft(), control->size())));
        control->show();
        placeRow(n, controlGeometry(control).height);
        // The caption follows the link's own confirmed state, since this row's button may last
        // have shown another link's state.
        existingElement(*window_.confirm, n)
            ->setText(link(n).get("confirmed").toBool() ? unconfirmCaption : confirmCaption);
    }
    updateRowStates();
}

void PluginManager::updateRowStates()
{
    // Each confirmed row is frozen and every other row made editable; then the window's tab order
    // is rebuilt for the rows as they now stand.
    for (int n = 1; n <= plugins_->count(); ++n)
        setRowEditable(n, !link(n).get("confirmed").toBool());
    window_.updateTabOrder();
}

// Only link i runs; PreviewToIndex runs links 1 through Index, and PreviewFile runs the whole
// chain on a file given by name.
QString PluginManager::PreviewIndex(std::int16_t i) { return preview(i, i); }

QString PluginManager::PreviewToIndex(std::int16_t Index) { return preview(1, Index); }

QString PluginManager::PreviewFile(const QString& source) { return preview(1, plugins_->count(), source); }

QString PluginManager::preview(int first, int last, const QString& source)
{
    automation::Value document;
    try {
        // An empty source means the file selected in the window. When first is greater than last,
        // no link runs and the opened file is saved unchanged.
        const QString file = source.isEmpty() ? Common::SelectedSourcePath(window_) : source;
        document = window_.PhotoshopApp().call("Open", {utf8(file)});
        Common::AppendLog(window_, creatingPreview, false);
        for (int k = first; k <= last; ++k) {
            // Each link first receives its control's current values, not the frozen ones, and
            // Execute then returns the document the next link works on.
            handOverParameters(k);
            document = link(k).call("Execute", {document});
        }
        const QString target = QString::fromStdString(window_.environment().previewFile("preview0.png").string());
        // The preview is saved as the run saves; a flashing glow shows its first phase.
        saveCopyAndClose(document, target, window_.mnuEdgePadding->isChecked());
        return target;
    } catch (const std::exception& failure) {
        batch::ChainRunner::closeLeftOver(document);
        Common::AppendLog(window_, Common::DescribeError(Common::AsAutomationError(failure)), false);
        return {};
    }
}

void PluginManager::confirm(std::int16_t Index)
{
    QPushButton* button = existingElement(*window_.confirm, Index);
    // A button that does not show the confirm caption belongs to a confirmed link, so the click
    // unconfirms it.
    if (button->text() != confirmCaption) {
        button->setText(confirmCaption);
        setRowEditable(Index, true);
        link(Index).let("confirmed", automation::False);
        return;
    }

    // Handed over and frozen first: a control or plug-in that refuses its parameters leaves the
    // link editable. The run uses what was frozen here, whatever the control shows later.
    const automation::Value packed = handOverParameters(Index);
    const auto* collection = dynamic_cast<const automation::Collection*>(packed.toObject().get());
    // A pack that is not a collection raises TypeMismatch with the plug-in's name, and the link
    // stays unconfirmed.
    if (!collection)
        automation::raise(automation::TypeMismatch, "texmill", utf8(links_[static_cast<std::size_t>(Index - 1)].plugin + packedNoCollection));
    // links_ is 0-based, so link Index freezes into entry Index - 1.
    links_[static_cast<std::size_t>(Index - 1)].frozen = batch::frozenParameters(*collection);
    button->setText(unconfirmCaption);
    setRowEditable(Index, false);
    link(Index).let("confirmed", automation::True);

    if (!allConfirmed())
        return;
    // The window answers between the files of a run, so the last link can be confirmed again
    // while one runs; a second run inside the first would interleave their files.
    if (refusedWhileRunning())
        return;
    const auto answer = automation::dialogs().message(&window_, allReadyQuestion, QString::fromUtf8(ProgramTitle),
                                                      automation::Dialogs::Buttons::YesNo,
                                                      automation::Dialogs::Icon::None);
    // Only Yes starts the run; No leaves every link confirmed.
    if (answer == automation::Dialogs::Answer::Yes)
        Execute();
}

void PluginManager::SaveChain(const QString& path) const
{
    // The file takes each control's current values through currentChain, not the values confirm
    // froze.
    batch::writeChainFile(path, currentChain());
    Common::AppendLog(window_, chainSaved + path, false);
}

void PluginManager::RestoreChain(const batch::Chain& chain)
{
    window_.showSavingSettings(chain);
    // Unlike OpenChain, restoring keeps every link it can: a plug-in that is not installed is
    // skipped and logged, and a link that was made but refused its values is removed again.
    for (const batch::Link& entry : chain.links) {
        const QString plugin = QString::fromStdString(entry.plugin);
        if (!availablePlugins_.contains(plugin)) {
            Common::AppendLog(window_, QStringLiteral("上次的处理链中的插件没有安装，已跳过：") + plugin, false);
            continue;
        }
        const int before = plugins_->count();
        // A link that was never made leaves the count as it was and needs no removal.
        if (!appendLink(entry) && plugins_->count() > before)
            Remove(static_cast<std::int16_t>(plugins_->count()));  // made, but refused its values
    }
}

batch::Chain PluginManager::currentChain() const
{
    batch::Chain current;
    window_.readSavingSettings(current);
    for (int n = 1; n <= plugins_->count(); ++n) {
        // Each control is packed now, so a link that was never confirmed is saved with what its
        // control shows.
        const automation::Value packed = link(n).get("Control").get("object").call("pack");
        const auto* collection = dynamic_cast<const automation::Collection*>(packed.toObject().get());
        const std::string plugin = utf8(links_[static_cast<std::size_t>(n - 1)].plugin);
        if (!collection)
            automation::raise(automation::TypeMismatch, "texmill", plugin + utf8(packedNoCollection));
        current.links.push_back({plugin, batch::pluginProgId(plugin), batch::frozenParameters(*collection)});
    }
    return current;
}

bool PluginManager::OpenChain(const QString& path)
{
    batch::Chain loaded;
    try {
        // A file that cannot be read leaves the chain untouched and shows a critical box.
        loaded = batch::readChainFile(path);
    } catch (const batch::ChainFileError& error) {
        tell(QString::fromUtf8(error.what()), true);
        return false;
    }
    QStringList missing;
    for (const batch::Link& entry : loaded.links) {
        const QString plugin = QString::fromStdString(entry.plugin);
        // Each missing plug-in is named once, however often the file uses it.
        if (!availablePlugins_.contains(plugin) && !missing.contains(plugin))
            missing.append(plugin);
    }
    if (!missing.isEmpty()) {
        tell(pluginsMissing(missing), false);
        return false;
    }
    // The new links come after the old ones, which go only once every new one stands.
    const int before = plugins_->count();
    for (const batch::Link& entry : loaded.links) {
        if (!appendLink(entry)) {
            // Links are removed from the end, so the old links keep their rows; this also takes a
            // link that was made but refused its values.
            while (plugins_->count() > before)
                Remove(static_cast<std::int16_t>(plugins_->count()));
            return false;
        }
    }
    // Each Remove(1) shifts the rest up: with 2 old and 3 new links the count goes 5, 4, 3,
    // leaving the new links at positions 1 to 3.
    for (int k = 0; k < before; ++k)
        Remove(1);
    window_.showSavingSettings(loaded);
    Common::AppendLog(window_, chainOpened + path, false);
    return true;
}

bool PluginManager::appendLink(const batch::Link& entry)
{
    const int before = plugins_->count();
    CreatePlugin(QString::fromStdString(entry.plugin));
    // CreatePlugin reports failure only by not adding a link, so the count tells whether the link
    // stands.
    if (plugins_->count() == before)
        return false;  // logged
    try {
        link(before + 1).get("Control").get("object").call("Unpack", {batch::parameterCollection(entry)});
        return true;
    } catch (const std::exception& failure) {
        Common::AppendLog(window_, Common::DescribeError(Common::AsAutomationError(failure)), false);
        // A refused Unpack returns false with the link still in the chain, and the caller removes
        // it.
        return false;
    }
}

void PluginManager::tell(const QString& text, bool critical) const
{
    // The text is always logged; critical chooses the error icon over the warning one.
    Common::AppendLog(window_, text, false);
    automation::dialogs().message(&window_, text, QString::fromUtf8(ProgramTitle), automation::Dialogs::Buttons::Ok,
                                  critical ? automation::Dialogs::Icon::Critical : automation::Dialogs::Icon::Warning);
}

batch::Chain PluginManager::chain() const
{
    batch::Chain chain;
    window_.readSavingSettings(chain);
    // The chain is built from the parameters each link froze when confirmed, not from the
    // controls, so edits made after confirming do not reach a run.
    for (const LinkState& state : links_) {
        const std::string plugin = utf8(state.plugin);
        chain.links.push_back({plugin, batch::pluginProgId(plugin), state.frozen});
    }
    return chain;
}

QString PluginManager::workerProgram() const
{
    return QString::fromStdString((window_.programFolder() / "texmill-worker").string());
}

// Positions are 1-based, as the collection's items are.
automation::Value PluginManager::link(int position) const { return plugins_->item(static_cast<std::int32_t>(position)); }

automation::Value PluginManager::handOverParameters(int position) const
{
    const automation::Value plugin = link(position);
    // The control's current values become the plug-in's Parameters and are returned, so confirm
    // freezes exactly what the plug-in was given.
    const automation::Value packed = plugin.get("Control").get("object").call("pack");
    plugin.set("Parameters", packed);
    return packed;
}

bool PluginManager::allConfirmed() const
{
    // Every link is asked, without stopping at the first that is not ready.
    bool notReady = false;
    for (const automation::Collection::Entry& entry : *plugins_)
        if (!entry.value.get("confirmed").toBool())
            notReady = true;
    // An empty chain counts as all confirmed.
    return !notReady;
}

void PluginManager::setRowEditable(int Index, bool editable)
{
    // The first row has no row above it, the last none below.
    existingElement(*window_.upward, Index)->setEnabled(editable && Index > 1);
    existingElement(*window_.PluginPanel, Index)->setEnabled(editable);
    // With 3 rows, an editable row 3 gets its upward button enabled but not its downward one.
    existingElement(*window_.downward, Index)->setEnabled(editable && Index < plugins_->count());
    existingElement(*window_.delete_, Index)->setEnabled(editable);
}

}  // namespace texmill
