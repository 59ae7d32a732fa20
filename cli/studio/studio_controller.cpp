// The command's thread: runs, undo, save and download, one request at a time. Only this thread
// touches the object, the host session and the plug-in.
#include "cli/studio/studio_controller.h"

#include "cli/instances.h"
#include "cli/layers.h"
#include "cli/session_setup.h"
#include "cli/studio/mesh_view.h"
#include "cli/studio/studio_json.h"
#include "io/atomic_file.h"
#include "io/read_file.h"
#include "io/object_file.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace strewel::studio {

namespace {

namespace fs = std::filesystem;

const size_t kNotesKept = 100;

} // namespace

StudioController::StudioController(StudioSetup setup, Scene scene, std::unique_ptr<PluginModule> module)
    : setup_(std::move(setup)), saves_(cli::planOutputs(setup_.output, setup_.instancesTable)),
      scene_(std::move(scene)), module_(std::move(module)) {
    backgroundSize_ = cli::measureBackground(scene_, setup_.background);
    const Layer *target = setup_.foreground.empty() ? nullptr : scene_.findLayer(setup_.foreground.front());
    firstClonePolygon_ = target ? target->polygons.size() : 0;
    surfaceNames_ = cli::tagNamesUsed(scene_, setup_.foreground, cli::SelectRule::By::Surface);
    partNames_ = cli::tagNamesUsed(scene_, setup_.foreground, cli::SelectRule::By::Part);
    selection_ = setup_.selection;
    instancesOn_ = setup_.instances;
    placement_ = setup_.placement;
    timingStart_ = std::chrono::steady_clock::now();
    refreshMesh();
}

StudioController::~StudioController() { stop(); }

void StudioController::start() { worker_ = std::thread([this] { workerLoop(); }); }

void StudioController::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        if (running_) running_->requestAbandon();
        publish();
    }
    StudioRequest quit;
    quit.kind = StudioRequest::Kind::Quit;
    queue_.push(std::move(quit));
    if (worker_.joinable()) worker_.join();
}

void StudioController::workerLoop() {
    while (!quitting_) {
        StudioRequest request = queue_.pop();
        timing_ = PreviewTiming{};
        timingStart_ = request.received;
        timing_.queuedMs = msSince(request.received);
        HttpReply reply;
        std::string failure;
        try {
            switch (request.kind) {
            case StudioRequest::Kind::Quit: quitting_ = true; break;
            case StudioRequest::Kind::Run: openPanel(); break;
            case StudioRequest::Kind::Answer: answer(request); break;
            case StudioRequest::Kind::Undo: undo(); break;
            case StudioRequest::Kind::Save: reply = save(); break;
            case StudioRequest::Kind::Download: reply = download(request.format); break;
            case StudioRequest::Kind::Preset: reply = presetAction(request.format, request.name); break;
            case StudioRequest::Kind::Select: {
                std::vector<cli::SelectRule> rules;
                for (const std::string &name : request.surfaces) rules.push_back({cli::SelectRule::By::Surface, name});
                for (const std::string &name : request.parts) rules.push_back({cli::SelectRule::By::Part, name});
                reply = select(rules);
                break;
            }
            }
        } catch (const std::bad_alloc &) {
            failure = "out of memory";
        } catch (const std::exception &e) {
            failure = e.what();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            phase_ = panel_.controls.empty() ? Phase::Idle : Phase::Panel;
            if (!failure.empty()) {
                // The object is whatever the step left: a run's edit is undone by its session, an
                // undo or a save changes the object only once it has everything it needs.
                lastRun_ = RunOutcome{};
                lastRun_.status = "error";
                lastRun_.text = "The studio could not finish: " + failure + ".";
                reply = refused(500, failure);
            }
            publish();
        }
        // Answered once the studio is idle again, so the page's next click is never turned away.
        if (request.reply) request.reply->set_value(std::move(reply));
    }
}

StudioController::RunOutcome StudioController::judge(const HostSession &session, int result) const {
    RunOutcome o;
    for (const HostMessage &m : session.messages)
        if (m.kind == HostMessage::Kind::Error) {
            o.status = "error";
            o.text = m.line1 + (m.hasLine2 ? " " + m.line2 : "");
            return o;
        }
    if (result != 0) {
        o.status = "error";
        o.text = "The command could not begin its edit (result " + std::to_string(result) + ").";
    } else if (!session.panelPosted) {
        o.status = "error";
        o.text = "The command ended without opening its panel.";
    } else if (session.lastEdit.abandoned) {
        o.status = "abandoned";
        o.text = "Building was cancelled; the object is as it was.";
    } else if (!session.lastEdit.kept) {
        o.status = "error";
        o.text = "The command ended its edit with status " + std::to_string(session.lastEdit.doneCode) +
                 ", so nothing was kept.";
    } else {
        o.status = "built";
        o.points = session.lastEdit.pointsAdded;
        o.polygons = session.lastEdit.polygonsAdded;
        o.clones = cli::cloneCounts(session, backgroundSize_).built;
        o.text = cli::withThousands(uint64_t(std::max<int64_t>(o.clones, 0))) + " clones: " + cli::withThousands(o.points) + " points, " +
                 cli::withThousands(o.polygons) + " polygons.";
        if (session.placementReport.reported)
            o.summary = cli::evenSummaryText(session.placementReport, session.runSummary, false);
        else if (session.runSummary.reported)
            o.summary = cli::summaryText(session.runSummary, false);
    }
    return o;
}

void StudioController::undo() {
    if (history_.empty()) return;
    scene_ = std::move(history_.back());
    history_.pop_back();
    keptInstances_ = std::move(instanceHistory_.back());
    instanceHistory_.pop_back();
    refreshMesh();
    std::lock_guard<std::mutex> lock(mutex_);
    undoDepth_ = history_.size();
    savedText_.clear();
    lastRun_ = RunOutcome{};
    lastRun_.status = "undone";
    lastRun_.text = "Undone: the object is as it was before that run.";
}

HttpReply StudioController::save() {
    std::string error;
    HttpReply reply;
    io::KeepExistingFiles keep(!setup_.replaceOutput && !wroteOutput_);
    bool written = writeResult(saves_.output, saves_.outputFormat, error);
    if (written && !saves_.instancesTable.empty())
        written = cli::writeInstanceTable(keptCollector(), saves_.instancesTable,
                                          saves_.tableFormat.value_or(cli::InstanceTableFormat::Csv), error);
    if (written) {
        wroteOutput_ = true;
        std::string text = "Saved " + cli::withThousands(scene_.pointCount()) + " points and " +
                           cli::withThousands(scene_.polygonCount()) + " polygons" +
                           (keptInstances_.empty() ? "" : " and " + cli::withThousands(keptInstances_.size()) + " instances") +
                           " to " + setup_.output + (setup_.instancesTable.empty() ? "" : " and " + setup_.instancesTable);
        reply = jsonReply(200, {{"ok", true}, {"text", text}, {"path", setup_.output}});
        std::lock_guard<std::mutex> lock(mutex_);
        savedText_ = text;
        savedMeshVersion_ = meshVersion_;
    } else {
        reply = refused(500, error);
    }
    return reply;
}

// The writers write to a path, so the file is made in a private folder, read back and removed.
HttpReply StudioController::download(const std::string &format) {
    std::string stem = fs::path(setup_.input).stem().string();
    std::string name = (stem.empty() ? "object" : stem) + "-strewel." + format;
    std::string pattern = (fs::temp_directory_path() / "strewel-studio-XXXXXX").string();
    HttpReply reply;
    if (!::mkdtemp(pattern.data())) {
        reply = refused(500, "cannot make a temporary folder for the download");
    } else {
        std::string path = (fs::path(pattern) / name).string();
        std::string error;
        io::FileBytes bytes;
        if (!writeResult(path, formatForExtension(format), error) || !io::readWholeFile(path, bytes, error)) {
            reply = refused(500, error);
        } else {
            reply.body.assign(reinterpret_cast<const char *>(bytes.data.get()), bytes.size);
            reply.contentType = "application/octet-stream";
            reply.headers.push_back({"Content-Disposition", "attachment; filename=\"" + name + "\""});
        }
        std::error_code ec;
        fs::remove_all(pattern, ec);
    }
    return reply;
}

// The same rule as the program's --select, on the object as it is now (clones included: they
// carry the background's surfaces and parts, so a name can pick them too).
HttpReply StudioController::select(const std::vector<cli::SelectRule> &rules) {
    Scene trial = scene_;
    if (cli::selectForeground(trial, setup_.foreground, rules) == 0 && !rules.empty())
        return refused(409, "that selection picks no foreground polygon");
    scene_ = std::move(trial);
    refreshMesh();
    std::lock_guard<std::mutex> lock(mutex_);
    selection_ = rules;
    return jsonReply(200, {{"ok", true}});
}

// The kept instances and, while the panel shows a preview, the preview's: what is on screen.
cli::InstanceCollector StudioController::keptCollector() const {
    cli::InstanceCollector collector;
    collector.expect(keptInstances_.size() + previewRecords_.size());
    for (const CloneRecord &record : keptInstances_) collector.accept(record);
    for (const CloneRecord &record : previewRecords_) collector.accept(record);
    return collector;
}

// What is written holds the input's layers only: a --background file's layers are lent to the
// runs, so they leave a copy of the object, with their surfaces, before it is written. With the
// Instances switch on (or instances kept), a .glb is the program's instanced glb: the clones'
// source once and a transform each; the other formats cannot hold instances.
bool StudioController::writeResult(const std::string &path, ObjectFormat format, std::string &error) const {
    bool glb = format == ObjectFormat::GLB;
    size_t instances = keptInstances_.size() + previewRecords_.size();
    bool instanced = glb && (instancesOn_ || instances);
    if (!glb && instances && (path != saves_.output || saves_.instancesTable.empty())) {
        error = "the object holds " + cli::withThousands(instances) +
                " clones kept as instances, which only a .glb holds (or an --instances-table beside an .lwo)";
        return false;
    }
    Layer source = instanced ? cli::mergedSource(scene_, setup_.background) : Layer();
    const Scene *result = &scene_;
    Scene copy;
    if (setup_.borrowed.file) {
        copy = scene_;
        cli::returnBorrowedLayers(copy, setup_.borrowed);
        result = &copy;
    }
    if (instanced) return cli::writeInstancedGlb(*result, source, keptCollector(), path, error);
    return writeObject(*result, path, format, error);
}

void StudioController::refreshMesh() {
    auto encodeStart = std::chrono::steady_clock::now();
    const Layer *target = setup_.foreground.empty() ? nullptr : scene_.findLayer(setup_.foreground.front());
    size_t added = target && target->polygons.size() > firstClonePolygon_ ? target->polygons.size() - firstClonePolygon_ : 0;
    Shown shown{scene_.pointCount(), scene_.polygonCount(), 0, 0, 1};
    // Every clone copies every background polygon.
    if (backgroundSize_.polygons) shown.clones = added / backgroundSize_.polygons;
    ViewLayers layers{setup_.foreground, setup_.background, firstClonePolygon_};
    layers.polygonsPerClone = backgroundSize_.polygons;
    layers.cloneStride = shown.stride = cloneStrideFor(shown.clones, backgroundSize_.points, setup_.viewPointBudget);
    shown.drawnClones = (shown.clones + shown.stride - 1) / shown.stride;
    MeshView view = encodeMeshView(scene_, layers, std::move(spareMesh_));
    std::shared_ptr<const std::string> mesh = std::make_shared<std::string>(std::move(view.bytes));
    // The kept instances, then the preview's, as the view's rows.
    std::vector<float> rows;
    rows.reserve(keptInstances_.size() * 12 + instancesShown_.size());
    for (const CloneRecord &record : keptInstances_)
        for (const auto &row : record.matrix)
            for (double v : row) rows.push_back(float(v));
    rows.insert(rows.end(), instancesShown_.begin(), instancesShown_.end());
    auto instances = std::make_shared<std::string>(rows.size() * sizeof(float), '\0');
    if (!rows.empty()) std::memcpy(instances->data(), rows.data(), instances->size());
    shown.instances = rows.size() / 12;
    shown.clones += shown.instances;
    shown.drawnClones += shown.instances;
    // Every weight map's values for the overlay, made with the mesh so that they always match
    // its vertices: a foreground has few maps, and they cost four bytes a vertex.
    auto weights = std::make_shared<std::map<std::string, std::string>>();
    std::vector<std::string> weightMaps = weightMapNames(scene_, setup_.foreground);
    for (const std::string &name : weightMaps)
        (*weights)[name] = weightValues(scene_, view.foregroundVertices, name);
    timing_.encodeMs = msSince(encodeStart);
    timing_.totalMs = msSince(timingStart_);
    std::unique_lock<std::mutex> lock(mutex_);
    shown_ = shown;
    std::shared_ptr<const std::string> before = std::move(mesh_);
    mesh_ = std::move(mesh);
    instances_ = std::move(instances);
    weights_ = std::move(weights);
    weightMaps_ = std::move(weightMaps);
    ++meshVersion_;
    timing_.meshVersion = meshVersion_;
    lastTiming_ = timing_;
    publish();
    lock.unlock();
    // Copies of the mesh are only taken from mesh_, under the lock: the one before, held by no
    // reply any more, can be reached by nothing else. The fence orders the last reply's reading
    // of it before the writing into it. (It was made as a std::string, not a const one.)
    if (before && before.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        spareMesh_ = std::move(*std::const_pointer_cast<std::string>(before));
    }
}

// The command steps its bar about once a clone; the page shows it a percent at a time. So a step
// that leaves the percent as it is returns before the lock (which the page's polls hold while
// they read the state), and a new percent is published at most once a frame's while; any other
// event is published at once. Taking the lock at every step and publishing every percent made
// the command wait on the polls for a tenth of a 20,000-clone preview's build.
void StudioController::onMonitor(const MonitorEvent &event) {
    auto percent = [](unsigned int progress, unsigned int total) {
        return total ? uint64_t(progress) * 100 / total : 0;
    };
    if (event.kind == MonitorEvent::Kind::Step && stepped_.known && stepped_.title == event.title &&
        percent(event.progress, event.total) == stepped_.percent)
        return;
    stepped_.known = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (event.kind == MonitorEvent::Kind::Create) {
        monitors_.push_back({event.title, event.caption, 0, 0, true});
        publish();
        return;
    }
    MonitorBar *bar = nullptr;
    for (auto it = monitors_.rbegin(); it != monitors_.rend() && !bar; ++it)
        if (it->title == event.title && it->active) bar = &*it;
    if (!bar) return;
    uint64_t before = percent(bar->progress, bar->total);
    bar->progress = event.progress;
    bar->total = event.total;
    if (event.kind == MonitorEvent::Kind::Destroy) bar->active = false;
    uint64_t now = percent(bar->progress, bar->total);
    if (event.kind != MonitorEvent::Kind::Step) {
        publish();
        return;
    }
    stepped_ = {true, event.title, now, stepped_.published};
    auto time = std::chrono::steady_clock::now();
    if (now != before && time - stepped_.published >= kStepPublishGap) {
        stepped_.published = time;
        publish();
    }
}

void StudioController::onMessage(const HostMessage &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back({nextNoteId_++, message});
    while (notes_.size() > kNotesKept) notes_.pop_front();
    publish();
}

} // namespace strewel::studio
