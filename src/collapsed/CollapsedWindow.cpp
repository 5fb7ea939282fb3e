/*
 * A window shown in place of one tucked real window, built from that window's accessibility record
 * (axData_) and acting on the real window through it. create() makes it and runs setUp(), which
 * sizes it from the record and picks its content by the record's tkAction: a scrolled picture, a
 * thumbnail, a title-bar strip with a menu view, or nothing. thumbnailFrame() sizes a thumbnail
 * and, when arranging is on, places it in a cell of its screen's grid, sharing a space with other
 * thumbnails. The minimize methods bring this window forward and then minimise the real one,
 * stopping whenever this window closes during a run-loop pass. The close path forwards the close
 * to the real window and passes activation to another collapsed window of the same process.
 */
#include "collapsed/CollapsedWindow.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindowController.h"
#include "collapsed/CollapsedWindowMenuView.h"
#include "collapsed/EngineServices.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/ScreenSpace.h"
#include "collapsed/TuckBatch.h"
#include "kit/Image.h"
#include "kit/UserDefaults.h"
#include "model/RangedSettings.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "platform/AXNames.h"

namespace tuckaway {

using platform::UIElement;

namespace {

// Localized titles, compared whole against the window title in setTitleBarIcon().
constexpr std::array<std::string_view, 31> kAllMyFilesTitles = {
    "All My Files",        "Tots els meus arxius", "Všechny mé soubory",   "Alle mine arkiver",
    "Al mijn bestanden",   "Όλα τα αρχεία μου",    "Omat tiedostot",       "Tous mes fichiers",
    "Alle meine Dateien",  "Sve moje datoteke",    "Összes fájlom",        "Semua File Saya",
    "Tutti i miei file",   "マイファイル",         "나의 모든 파일",       "Semua Fail Saya",
    "Alle filer",          "Wszystkie moje pliki", "Todos os ficheiros",   "Todos os Meus Arquivos",
    "Toate fișierele mele", "Мои файлы",           "Všetky moje súbory",   "Todos mis archivos",
    "Alla mina filer",     "ไฟล์ทั้งหมดของฉัน",     "Tüm Dosyalarım",       "Усі мої файли",
    "Tất cả Tệp của Tôi",  "我的所有文件",         "我的所有檔案",
};

// Title parts; a title containing any one of them anywhere gets the smart-folder icon in
// setTitleBarIcon().
constexpr std::array<std::string_view, 62> kSearchTitles = {
    "Searching",          "New Smart Folder",           "Buscant",
    "Nova carpeta intel·ligent", "Prohledat",           "Nová dynamická složka",
    "Søger på",           "Ny smart mappe",             "Zoeken in",
    "Nieuwe slimme map",  "Αναζήτηση σε",               "Νέος έξυπνος φάκελος",
    "Etsitään kohteesta", "Uusi älykäs kansio",         "Recherche dans",
    "Nouveau dossier intelligent", "durchsuchen",       "Neuer intelligenter Ordner",
    "Pretraživanje",      "Nova Smart mapa",            "Keresés alatt",
    "Új okos mappa",      "Mencari",                    "Folder Cerdas Baru",
    "Cerco in",           "Nuova cartella smart",       "を検索中",
    "新規スマートフォルダ", "검색 중",                   "새로운 스마트 폴더",
    "Sedang Mencari",     "Folder Pintar Baru",         "Søker i",
    "Ny smart mappe",     "Przeszukiwanie",             "Nowy katalog inteligentny",
    "A pesquisar",        "Nova pasta inteligente",     "Buscando em",
    "Nova Pasta Inteligente", "Căutare",                "Dosar inteligent nou",
    "Место поиска",       "Новая смарт-папка",          "Vyhľadáva sa",
    "Nový dynamický priečinok", "Buscando",             "Nueva carpeta inteligente",
    "Söker",              "Ny smart mapp",              "กำลังค้นหา",
    "โฟลเดอร์อัจฉริยะใหม่", "aranıyor",                  "Yeni Akıllı Klasör",
    "Пошук у папці",      "Нова динамічна папка",       "Đang tìm kiếm",
    "Thư mục Thông minh Mới", "正在搜索",               "新建智能文件夹",
    "正在搜尋",           "新增智慧型檔案夾",
};

// Plain byte-wise substring test; an empty part always matches.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The Passkey parameter limits construction to create(); the frame starts empty and setUp() gives
// it the real window's frame.
CollapsedWindow::CollapsedWindow(Passkey, std::shared_ptr<AxWindowData> axData)
    : BaseWindow(kit::Rect{}, unsigned(axData->collapsedWindowStyleMask()), kit::BackingStoreType::buffered, false),
      axData_(std::move(axData)) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(axData:)", "\u2713");
}

CollapsedWindow::~CollapsedWindow() { TKLOG_DEINIT(); }

// setUp() runs after make_shared because it calls shared_from_this(), which needs an owning
// shared_ptr and so cannot be used from the constructor.
std::shared_ptr<CollapsedWindow> CollapsedWindow::create(std::shared_ptr<AxWindowData> axData) {
    auto window = std::make_shared<CollapsedWindow>(Passkey{}, std::move(axData));
    window->setUp();
    return window;
}

void CollapsedWindow::setUp() {
    auto& record = *axData_;

    setReleasedWhenClosed(false);
    setTitle(record.axTitle());
    // The collapsed window starts on the real window's frame, taken from the record.
    setFrame(record.axFrameRect(), false, false);
    setMaxSize(record.axMaxSize());
    setMinSize(record.axMinSize());
    setContentMaxSize(record.axMaxSize());
    setContentMinSize(record.axMinSize());

    cwc_ = CollapsedWindowController::create(std::static_pointer_cast<CollapsedWindow>(shared_from_this()));

    setExcludedFromWindowsMenu(true);
    if (auto close = standardWindowButton(kit::WindowButton::close)) {
        // The capture is weak because the window keeps its button; a strong capture would make the
        // window keep itself alive. Once the window is gone, the action does nothing.
        std::weak_ptr<CollapsedWindow> weak = std::static_pointer_cast<CollapsedWindow>(shared_from_this());
        close->setAction("axCloseWindow", [weak](kit::Button&) {
            if (auto w = weak.lock()) w->axCloseWindow();
        });
    }

    // A clear, non-opaque background, so only the content views paint.
    setOpaque(false);
    setAlphaValue(1.0);
    setBackgroundColor(kit::Color::clear());
    setMovableByWindowBackground(true);
    setMovable(true);
    setCanHide(true);
    setHasShadow(true);

    auto imageView = ImageView::create(std::static_pointer_cast<CollapsedWindow>(shared_from_this()), axData_);
    setTitleBarIcon();

    // tkAction picks the content: 2 gives a scrolled full-size picture, 1 a thumbnail, 0 the title
    // bar alone; any other value leaves the window empty.
    switch (record.tkAction()) {
        case 2: {
            const kit::Rect f = frame();
            // The scroll view spans the whole frame and resizes with it; its scrollers show only
            // when the picture overflows.
            auto scroll = kit::ScrollView::make({0, 0, f.width(), f.height()});
            scroll->setDrawsBackground(true);
            scroll->setHasVerticalScroller(true);
            scroll->setHasHorizontalScroller(true);
            scroll->setAutohidesScrollers(true);
            scroll->setBorderType(kit::BorderType::noBorder);
            scroll->setAutoresizingMask(kit::viewWidthSizable | kit::viewHeightSizable);
            scroll->setDocumentView(imageView);
            setContentView(scroll);
            // The clip view shows the document from its own origin (the
            // picture view keeps the frame it was made with).
            scroll->scrollToPoint({0, 0});
            // Each mode sets its opacity after its content is installed, replacing the 1.0 set
            // above, and each reads its own setting through rangedDouble.
            setAlphaValue(float(rangedDouble("windowOpacity")));
            break;
        }
        case 1:
            setContentView(imageView);
            setAlphaValue(float(rangedDouble("thumbnailOpacity")));
            break;
        case 0: {
            setContentView(imageView);
            // The frame is replaced by the title-bar-only frame before the menu view is sized from
            // it, so the menu spans that strip.
            setFrame(record.titleBarOnlyFrame(), true, true);
            setAlphaValue(float(rangedDouble("titlebarOpacity")));
            const kit::Rect f = frame();
            auto menu = CollapsedWindowMenuView::create({0, 0, f.width(), f.height()},
                                                        std::static_pointer_cast<CollapsedWindow>(shared_from_this()));
            menuView_ = menu;
            // The menu goes into the view that holds the close button; without a close button it
            // is made and kept in menuView_ but never added to a view.
            if (auto close = standardWindowButton(kit::WindowButton::close))
                if (auto bar = close->superview()) bar->addSubview(menu);
            break;
        }
        default:
            // No content: nothing shows, so the window lets the clicks
            // through to the windows below.
            setIgnoresMouseEvents(true);
            break;
    }
    resetCursorRects();
}

bool CollapsedWindow::isStillTucked() const {
    // Tucked means not gone and with a record still held by AxWindowDataController.
    return !isGone() && AxWindowDataController::shared().holds(*axData_);
}

// --- Content geometry -----------------------------------------------------

void CollapsedWindow::setContentView(std::shared_ptr<kit::View> view) {
    // Setting the same view again does nothing; the container and the child's frame stay as they
    // are.
    if (view == childContentView_) return;
    const kit::Rect f = frame();
    // A plain container, made once at the frame's size, is the real content view; later calls only
    // swap the child inside it.
    if (!container_) {
        container_ = std::make_shared<kit::View>(kit::Rect{0, 0, f.width(), f.height()});
        installContentView(container_);
        container_->setFrame({0, 0, f.width(), f.height()});
        container_->setAutoresizingMask(kit::viewWidthSizable | kit::viewHeightSizable);
    }
    if (childContentView_) childContentView_->removeFromSuperview();
    childContentView_ = std::move(view);
    // Passing null removes the old child and leaves the container empty.
    if (!childContentView_) return;
    kit::Rect content = contentRectForFrameRect({0, 0, f.width(), f.height()});
    // With extra title-bar height, the child starts at y 1 rather than 0.
    if (titleBarExtraHeight() > 0) content.origin = {0, 1};
    childContentView_->setFrame(content);
    // A thumbnail's view follows its window in height too: its title strip
    // sits at the top of the view, and a window that shrinks would otherwise
    // cut it off (and one that grows would leave it below the top).
    const bool thumbnail = axData_->tkAction() == 1;
    childContentView_->setAutoresizingMask(kit::viewWidthSizable | (thumbnail ? kit::viewHeightSizable : 0u));
    container_->addSubview(childContentView_);
}

kit::Rect CollapsedWindow::contentRectForFrameRect(const kit::Rect& frameRect) const {
    if (frameRect == kit::Rect{})
        TKLOG_AT(LogCategory::tuck, LogType::info, "contentRect(forFrameRect:styleMask:)",
                 "Debug Error: frameRect is empty");
    // Content fills the whole frame, placed at the origin: a frame of {50, 60, 300, 200} gives
    // content {0, 0, 300, 200}. An empty input is only logged, never refused.
    kit::Rect answer{0, 0, frameRect.width(), frameRect.height()};
    if (answer == kit::Rect{})
        TKLOG_AT(LogCategory::tuck, LogType::info, "contentRect(forFrameRect:styleMask:)",
                 "Debug Error: newFrame is empty");
    return answer;
}

kit::Rect CollapsedWindow::frameRectForContentRect(const kit::Rect& content) const {
    if (content == kit::Rect{})
        TKLOG_AT(LogCategory::tuck, LogType::info, "frameRect(forContentRect:styleMask:)",
                 "Debug Error: contentRect is empty");
    // Keeps the origin and adds titleBarExtraHeight() to the height: content {0, 0, 300, 200} with
    // an extra height of 10 gives {0, 0, 300, 210}.
    kit::Rect answer{content.minX(), content.minY(), content.width(), content.height() + titleBarExtraHeight()};
    if (answer == kit::Rect{})
        TKLOG_AT(LogCategory::tuck, LogType::info, "frameRect(forContentRect:styleMask:)",
                 "Debug Error: newContent is empty");
    return answer;
}

// --- Thumbnail frame --------------------------------------------------------

kit::Rect CollapsedWindow::thumbnailFrame(bool keepingSpace) {
    auto& defaults = kit::UserDefaults::standard();
    // Whatever the settings and the real window's shape, a thumbnail leaves
    // its title strip's buttons room beside its picture: it grows to that
    // size, keeping its top-left corner.
    const kit::Size minimum = ImageView::minimumThumbnailSize();
    // Grows a rect to at least the minimum size while keeping its minX and maxY: {100, 50, 80, 40}
    // with a minimum of 120 by 90 becomes {100, 0, 120, 90}, and maxY stays 90.
    auto answer = [&](kit::Rect r) {
        const double width = r.width() >= minimum.width ? r.width() : minimum.width;
        const double height = r.height() >= minimum.height ? r.height() : minimum.height;
        return kit::Rect{r.minX(), r.maxY() - height, width, height};
    };
    auto& record = *axData_;
    const kit::Rect frame = record.axFrameRect();
    const double x = frame.minX(), y = frame.minY(), w = frame.width(), h = frame.height();
    // A frame without width or height has nothing to scale by.
    if (!(w > 0) || !(h > 0)) return answer(frame);

    // The target width in points is the thumbnailSize setting times 32, less half the icon
    // dimension. A setting of 5 with an icon dimension of 32 gives 160 - 16 = 144.
    const float s = float(rangedDouble("thumbnailSize")) * 32.0f - float(ImageView::thumbnailIconDimension() * 0.5);
    // One scale for both sides keeps the real window's shape: 144 over a width of 720 is 0.2, so a
    // 720 by 450 window becomes 144 by 90.
    const double scale = double(s) / w;
    // The origin moves up by h - h*scale, so the scaled rect keeps the real window's top edge.
    const kit::Rect scaled{x, y + h - h * scale, w * scale, h * scale};

    // With arranging off, the scaled rect is the answer and no grid is touched.
    if (!defaults.boolForKey("thumbnailArrange")) return answer(scaled);

    // The screen is looked up at the real frame's top-left point. With no screen, or no grid for
    // it, the answer is the real frame grown to the minimum, not the scaled rect.
    auto screen = tuckaway::screen(kit::Point{x, y + h});
    if (!screen) return answer(frame);
    auto grid = ScreenGridController::shared().grid(screenNumber(*screen));
    if (!grid) return answer(frame);

    // In a tuck of many windows the thumbnail this one shares a space with is
    // the one the batch placed last on this screen (see TuckBatch.h).
    auto* batch = TuckBatch::current();
    // With keepingSpace the window stays in the space its record names, so the batch's last
    // placement is not consulted.
    std::shared_ptr<CollapsedWindow> sharing = batch && !keepingSpace ? batch->lastOnScreenOf(*this) : nullptr;
    std::vector<std::int64_t> numbers;
    // The window numbers are fetched only when there is no batch neighbour, since only the last
    // branch reads them.
    if (!sharing) numbers = currentSpaceWindowNumbers();

    std::shared_ptr<ScreenSpace> space;
    if (keepingSpace) {
        // A space the grid no longer holds makes the answer the scaled, unplaced rect.
        space = grid->space(record.spaceIdentifier());
        if (!space) return answer(scaled);
    } else if (sharing) {
        space = grid->space(sharing->axData()->spaceIdentifier());
        if (!space) return answer(scaled);
    } else {
        // The space of the frontmost thumbnail shown on this screen that holds
        // a cell of this screen's grid. One carried over from a screen that
        // has gone holds none here: it never keeps the others out of the grid.
        for (auto number : numbers) {
            auto other = BaseWindowController::shared().collapsedWindowWithNumber(number);
            // The assignment inside the condition stops the walk at the first listed thumbnail
            // whose space this grid holds.
            if (other && (space = grid->space(other->axData()->spaceIdentifier()))) break;
        }
        if (!space) {
            // With no thumbnail to join, a new space is made and registered in the grid under its
            // identifier so that later lookups find it.
            space = ScreenSpace::create(grid);
            grid->spacesDict()[space->identifier()] = space;
        }
    }
    const kit::Rect placed = space->assignCell(*this);
    if (batch && !keepingSpace)
        batch->placed(std::static_pointer_cast<CollapsedWindow>(shared_from_this()), grid->screenNo());
    return answer(placed);
}

// Keeps the window server's numbers, across all applications and in its order, that belong to
// thumbnail collapsed windows on this window's screen; without a window server the list is empty.
std::vector<std::int64_t> CollapsedWindow::currentSpaceWindowNumbers() const {
    std::vector<std::int64_t> list;
    std::vector<platform::WindowNumber> numbers;
    if (auto p = platformPtr(); p && p->windowServer)
        numbers = p->windowServer->windowNumbers(platform::kWindowNumberListAllApplications);
    if (!numbers.empty()) {
        const auto myScreen = screen();
        const auto collapsed = BaseWindowController::collapsedWindowsByNumber();
        for (auto n : numbers) {
            auto found = collapsed.find(n);
            if (found == collapsed.end()) continue;
            const auto& cw = found->second;
            const auto theirScreen = cw->screen();
            // Screens match when both windows have none or both have equal ones; a window with a
            // screen never matches one without.
            if (myScreen.has_value() != theirScreen.has_value()) continue;
            if (myScreen && !(*myScreen == *theirScreen)) continue;
            // Only thumbnails (tkAction 1) count.
            if (cw->axData()->tkAction() == 1) list.push_back(std::int64_t(n));
        }
    }
    std::string text = "(";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + std::to_string(list[i]);
    text += ")";
    TKLOG(LogCategory::application, LogType::info, "currentScreenWindowNumbers: " + text);
    return list;
}

// --- Title-bar icon -----------------------------------------------------------

void CollapsedWindow::setTitleBarIcon() {
    auto& record = *axData_;
    auto app = runningApplication(record.axPID());
    // With no running application for the pid, nothing is set, whatever the setting says.
    if (!app) return;
    auto appIcon = app->icon();
    if (!kit::UserDefaults::standard().boolForKey("showAppIconInTitleBar")) return;

    const std::string bundlePath = app->bundlePath().value_or("");
    auto iconButton = standardWindowButton(kit::WindowButton::documentIcon);
    // Represents the application: no URL, and the bundle path as the filename, which is empty when
    // the application has no bundle path.
    auto representApplication = [&] {
        setRepresentedURL("");
        setRepresentedFilename(bundlePath);
    };
    auto giveImage = [&](std::optional<kit::Image> image) {
        if (iconButton) iconButton->setImage(std::move(image));
    };
    auto appImage = [&]() -> std::optional<kit::Image> {
        if (!appIcon) return std::nullopt;
        return kit::Image(appIcon);
    };
    auto representURL = [&](const std::string& path) { setRepresentedURL(kit::Window::fileURLWithPath(path)); };

    const std::string& owner = record.axOwner();
    const std::string docPath = record.axDocPath();
    // Windows of any other owner represent their document when the record has a path, with no
    // image given; without a path they represent the application and show its icon.
    if (owner != "Finder") {
        if (docPath.empty()) {
            representApplication();
            giveImage(appImage());
        } else {
            representURL(docPath);
        }
        return;
    }
    if (!docPath.empty()) {
        // Cloud-document paths represent the application with the named cloud icon rather than a
        // file URL.
        if (contains(docPath, "com~apple~CloudDocs") || contains(docPath, "/Library/Mobile Documents/")) {
            representApplication();
            giveImage(kit::Image::named("icloud_icon"));
        } else if (docPath == ".") {
            record.setAxDocPath("");
            representApplication();
            giveImage(kit::Image::named(kit::kImageNameComputer));
        } else {
            representURL(docPath);
        }
        return;
    }

    // With no document path, the window is told apart by its title, with the tests in this order.
    // The search parts match anywhere in the title, so they only apply when an earlier test did
    // not.
    const std::string& title = record.axTitle();
    if (contains(title, "iCloud Drive")) {
        representApplication();
        giveImage(kit::Image::named("icloud_icon"));
    } else if (std::find(kAllMyFilesTitles.begin(), kAllMyFilesTitles.end(), title) != kAllMyFilesTitles.end()) {
        representApplication();
        giveImage(kit::Image::named("allMyFiles.icns"));
    } else if (title == "Network") {
        representApplication();
        giveImage(kit::Image::named(kit::kImageNameNetwork));
    } else if (title == "AirDrop") {
        representApplication();
        giveImage(kit::Image::named("AirDrop.icns"));
    } else if (std::any_of(kSearchTitles.begin(), kSearchTitles.end(),
                           [&](std::string_view t) { return contains(title, t); })) {
        representApplication();
        giveImage(kit::Image::named(kit::kImageNameFolderSmart));
    } else {
        // Otherwise the path comes from the record's own lookup, with "." and an empty path
        // handled as above.
        const std::string path = record.finderWindowPosixPath();
        if (path == ".") {
            record.setAxDocPath("");
            representApplication();
            giveImage(kit::Image::named(kit::kImageNameComputer));
        } else if (path.empty()) {
            representApplication();
            giveImage(appImage());
        } else {
            // The URL is represented only long enough to read whatever image the button holds
            // afterwards; the window then represents the application again and keeps that image.
            representURL(path);
            std::optional<kit::Image> shown = iconButton ? iconButton->image() : std::nullopt;
            representApplication();
            giveImage(shown);
        }
    }
}

// --- The real window ----------------------------------------------------------

std::shared_ptr<AppInfo> CollapsedWindow::appRecord() const {
    return AppInfoArrayController::shared().appInfo(axData_->axPID());
}

void CollapsedWindow::minimizeRealWindow(const std::shared_ptr<AppInfo>& appInfo,
                                         const std::shared_ptr<ActionRuleItem>& actionRule) {
    // A window whose application has the bundle identifier checked here goes through
    // minimizeBooksWindow() instead.
    if (appInfo && appInfo->bundleIdString().value_or("") == "com.apple.iBooksX") {
        minimizeBooksWindow(actionRule);
        return;
    }
    // keep holds a reference through the run-loop passes below, so a close during them cannot free
    // this object mid-method.
    auto keep = shared_from_this();
    auto engine = engineServices();
    // Every activation and the overlay's waits run the loop: a window closed
    // meanwhile leaves its real window alone.
    makeActiveAndOrderFront();
    if (isGone()) return;
    // The level is saved so finishTuck() can restore it once the window has sat at
    // kMinimizingLevel beneath the overlay.
    const std::int32_t level = this->level();
    setLevel(kMinimizingLevel);
    if (actionRule) engine->showOverlay(*actionRule, windowNumber(), 1);
    if (isGone()) {
        engine->hideAllOverlays(false);
        return;
    }
    // The application is activated and the window made active a second time, after the overlay;
    // each step is followed by a gone check.
    kit::Application::shared().activate(true);
    makeActiveAndOrderFront();
    if (isGone()) {
        engine->hideAllOverlays(false);
        return;
    }
    // Overlays are hidden whether or not minimising worked; on failure the collapsed window closes
    // instead of finishing the tuck.
    const bool ok = axSetMinimized();
    if (actionRule) engine->playActionSound(SoundTag::minimize, *actionRule);
    engine->hideAllOverlays(false);
    if (!ok) {
        kit::Window::close();
        return;
    }
    finishTuck(level);
}

void CollapsedWindow::finishTuck(std::int32_t level) {
    // Restores the saved level, orders the window front, then lets a floating layering rule raise
    // it again.
    setLevel(level);
    orderFront();
    applyWindowLayering();
}

void CollapsedWindow::applyWindowLayering() {
    // Only floating layering changes the level; any other value keeps the restored one.
    if (auto record = appRecord(); record && record->effectiveWindowLayering() == AppRuleItem::windowLayeringFloating)
        setLevel(kLayeringLevel);
}

void CollapsedWindow::minimizeBooksWindow(const std::shared_ptr<ActionRuleItem>& actionRule) {
    auto keep = shared_from_this();
    auto engine = engineServices();
    const std::int32_t level = this->level();
    const bool hideAnimations = actionRule && actionRule->hideAnimations();
    // Read once up front; an absent element gives a default UIElement.
    const UIElement window = axData_->uiWindowElement().value_or(UIElement{});
    // Closed during one of the waits below (its real window came back from
    // the Dock, say): the tuck stops there, and a Books window that was
    // minimised meanwhile is brought back, so that none is left in the Dock
    // without its collapsed window.
    auto stopped = [&](bool minimised) {
        if (!isGone()) return false;
        TKLOG(LogCategory::accessibility, LogType::info, "Collapsed window closed while minimizing: " + title());
        // The real window is raised again only when it had already been minimised when the close
        // was noticed.
        if (minimised) window.performAction(platform::kAXRaiseAction);
        engine->hideAllOverlays(false);
        return true;
    };
    // Handed to the engine's minimise so it can stop waiting once this window closes.
    auto stillWanted = [this] { return !isGone(); };
    makeActiveAndOrderFront();
    if (stopped(false)) return;
    if (auto& element = axData_->uiWindowElement()) {
        auto error = element->performAction(platform::kAXRaiseAction);
        if (error != platform::AXError::success)
            TKLOG(LogCategory::accessibility, LogType::error,
                  "performAction(.raise) Error: " + platform::axErrorName(error));
    }
    bool ok = false;
    // With hideAnimations, this window goes to kMinimizingLevel under the overlay and is ordered
    // out before the real window is minimised. Without it, the real window is minimised first and
    // this one is made active afterwards.
    if (hideAnimations) {
        setLevel(kMinimizingLevel);
        if (actionRule) engine->showOverlay(*actionRule, windowNumber(), 1);
        // Half a second of run loop before activating; every wait is followed by a stopped()
        // check.
        engine->delayEventLoop(0.5);
        if (stopped(false)) return;
        kit::Application::shared().activate(true);
        makeActiveAndOrderFront();
        if (stopped(false)) return;
        orderOut();
        ok = engine->uiMinimizeBooksWindow(window, stillWanted);
        // stopped(ok): once the real window is minimised, a close means raising it back.
        if (stopped(ok)) return;
    } else {
        engine->delayEventLoop(0.5);
        if (stopped(false)) return;
        kit::Application::shared().activate(true);
        ok = engine->uiMinimizeBooksWindow(window, stillWanted);
        if (stopped(ok)) return;
        makeActiveAndOrderFront();
        if (stopped(ok)) return;
    }
    if (actionRule) engine->playActionSound(SoundTag::minimize, *actionRule);
    engine->hideAllOverlays(false);
    if (!ok) {
        kit::Window::close();
        return;
    }
    finishTuck(level);
    // Ordered out behind the overlays, it stopped being the active window:
    // shown again, it is the one just tucked.
    if (hideAnimations && !isGone()) makeActiveAndOrderFront();
}

bool CollapsedWindow::isMinimized(const UIElement& uiElement) {
    auto value = uiElement.boolAttribute(platform::kAXMinimizedAttribute);
    // A failed read counts as not minimised, so the caller moves on to its next attempt.
    if (value.failed()) {
        TKLOG(LogCategory::application, LogType::info, "Failed to GET .minimized attribute");
        return false;
    }
    return value.valueOr(false);
}

void CollapsedWindow::axSendAXPress(const UIElement& element) {
    auto error = element.performAction(platform::kAXPressAction);
    if (error != platform::AXError::success)
        TKLOG(LogCategory::accessibility, LogType::error, "Error: " + platform::axErrorName(error));
}

bool CollapsedWindow::axSetMinimized() {
    auto record = appRecord();
    // Without the app record no attempt is made at all, although only the menu-item attempt uses
    // it.
    if (!record) {
        TKLOG(LogCategory::application, LogType::error, "Unable to create AppInfo");
        return false;
    }
    const UIElement window = axData_->uiWindowElement().value_or(UIElement{});

    TKLOG(LogCategory::application, LogType::info, "1: Attempting to set minimized attribute directly");
    // There are three attempts, in order, each checked by reading the attribute back: set the
    // attribute directly, press the window's minimize button, then press the application's
    // Minimize menu item. A set that reports success but does not read back falls through as well.
    if (window.setAttribute(platform::kAXMinimizedAttribute, platform::AXValue(true)) != platform::AXError::success) {
        TKLOG(LogCategory::application, LogType::info, "Failed to SET .minimized attribute");
    } else if (isMinimized(window)) {
        return true;
    }

    if (auto& button = axData_->axMinimizeElement()) {
        TKLOG(LogCategory::application, LogType::info, "2: Sending AXPress to minimize button");
        axSendAXPress(*button);
        if (isMinimized(window)) return true;
    }

    if (auto& item = record->axMinimizeMenuElement()) {
        TKLOG(LogCategory::application, LogType::info, "3: Press the 'Minimize' menu item.");
        axSendAXPress(*item);
        if (isMinimized(window)) return true;
    }

    TKLOG(LogCategory::application, LogType::error, "ALL attempts to minimize the window have FAILED");
    return false;
}

void CollapsedWindow::axRaiseWindow() {
    TKLOG(LogCategory::accessibility, LogType::info,
          fmt::format("Raising Window: {} ({})", title(), windowNumber()));
    const UIElement window = axData_->uiWindowElement().value_or(UIElement{});
    auto error = window.performAction(platform::kAXRaiseAction);
    if (error != platform::AXError::success)
        TKLOG(LogCategory::accessibility, LogType::error,
              "performAction(.raise) Error: " + platform::axErrorName(error));
}

bool CollapsedWindow::closeWindow() {
    TKLOG(LogCategory::application, LogType::info, title());
    // A second call while closing returns false and does not close again.
    if (isClosing_) {
        TKLOG(LogCategory::application, LogType::info, "Already closing");
        return false;
    }
    isClosing_ = true;
    kit::Window::close();
    return true;
}

void CollapsedWindow::axCloseWindow() {
    TKLOG(LogCategory::accessibility, LogType::info, "\u2713 " + title());
    auto record = appRecord();
    if (!record) return;
    auto keep = shared_from_this();
    // The real element's window notifications are removed first, before its close button is
    // pressed below.
    if (auto& element = axData_->uiWindowElement()) record->removeWindowNotifications(*element);
    // This window goes up one level and the real window is raised before anything is closed.
    setLevel(level() + 1);
    axRaiseWindow();
    // The next window is chosen and registered as successor before closeWindow(), so the
    // Application hands activation to it as this one goes.
    auto next = nextOfItsApplication();
    closeWindow();
    // Only after this window closes is the real window's close button pressed; with no close
    // element, the real window is left open.
    if (auto& button = axData_->axCloseElement()) axSendAXPress(*button);
    activateNext(next);
}

std::shared_ptr<CollapsedWindow> CollapsedWindow::nextOfItsApplication() {
    const pid_t pid = axData_->axPID();
    std::shared_ptr<CollapsedWindow> next;
    // A pid of 0 or below finds no next window.
    if (pid > 0) {
        // One that shows here: one left on another space would take the
        // person there.
        for (auto& cw : BaseWindowController::visibleCollapsedWindows()) {
            // First match in visibleCollapsedWindows() order (current space first, front to back),
            // excluding this window; isOnActiveSpace() keeps only windows that show here.
            if (cw.get() != this && cw->axData()->axPID() == pid && cw->isOnActiveSpace()) {
                next = cw;
                break;
            }
        }
    }
    // The owner makes it the active window as this one goes: one succession,
    // not the one in front first and this one after.
    if (next) kit::Application::shared().setSuccessor(*this, next);
    return next;
}

void CollapsedWindow::activateNext(const std::shared_ptr<CollapsedWindow>& next) {
    // A successor that closed meanwhile is skipped. Then, as with a null next, the owning process
    // is activated ignoring other applications.
    if (next && !next->isClosed()) {
        next->makeActiveAndOrderFront();
        return;
    }
    activateWithOptions(axData_->axPID(), platform::kActivateIgnoringOtherApps);
}

bool CollapsedWindow::windowShouldClose() {
    TKLOG(LogCategory::application, LogType::info, "windowShouldClose (via CollapsedWindow - not delegate) " + title());
    // Always agrees; performClose() asks it only when no delegate gives an answer.
    return true;
}

void CollapsedWindow::performClose() {
    std::optional<bool> answer;
    // A delegate's answer wins, true or false. Agreeing runs axCloseWindow(), which closes both
    // this window and the real one.
    if (auto d = delegate()) answer = d->windowShouldClose(*this);
    if (answer) {
        TKLOG(LogCategory::application, LogType::info, "delegate responds to windowShouldClose");
        if (*answer) axCloseWindow();
        return;
    }
    TKLOG(LogCategory::application, LogType::info, "self responds to windowShouldClose (borderless)");
    if (windowShouldClose()) axCloseWindow();
}

void CollapsedWindow::performMiniaturize() {
    TKLOG(LogCategory::application, LogType::info, "\u2713");
    miniaturize();
}

void CollapsedWindow::miniaturize() {
    // Unlike axCloseWindow(), nothing is sent to the real window: this window closes and
    // activation passes on.
    auto keep = shared_from_this();
    auto next = nextOfItsApplication();
    closeWindow();
    activateNext(next);
}

void CollapsedWindow::performZoom() {
    TKLOG_AT(LogCategory::application, LogType::info, "performZoom(_:)", "\u2713");
    zoom();
}

void CollapsedWindow::zoom() {
    TKLOG_AT(LogCategory::application, LogType::info, "zoom(_:)", "\u2713");
    // Forwarded only once the controller exists; a record with no zoom element does nothing in
    // forwardButtonClick().
    if (cwc_) forwardButtonClick(axData_->axZoomElement());
}

void CollapsedWindow::toggleFullScreen() {
    if (auto& button = axData_->axFullscreenElement()) forwardButtonClick(button);
}

void CollapsedWindow::forwardButtonClick(const std::optional<UIElement>& toElement) {
    // A missing element means no press and no log line.
    if (!toElement) return;
    TKLOG(LogCategory::application, LogType::info, "forwardButtonClick");
    axSendAXPress(*toElement);
}

}  // namespace tuckaway
