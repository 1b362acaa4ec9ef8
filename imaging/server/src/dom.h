#pragma once

// The engine's automation object model: the application, its documents, their layers and
// selection, colours and save options, as callers reach them late-bound by name.

#include "action_manager.h"

#include "automation/collection.h"
#include "automation/object.h"

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "imaging/png.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace imaging::server {

inline constexpr const char* kSource = "Photoshop";

class DocumentObject;

// The one application of the process: every creation of the application class and every
// document's Application member answer with it.
class Application final : public automation::Object {
public:
    static automation::Ref<Application> instance();
    const automation::TypeInfo& typeInfo() const override;

    automation::Ref<DocumentObject> open(const std::string& path);
    automation::Ref<DocumentObject> addDocument(int width, int height);
    automation::Ref<DocumentObject> activeDocument() const;  // Nothing when none is open
    std::int32_t documentCount() const { return static_cast<std::int32_t>(documents_.size()); }
    void activate(DocumentObject* document);
    void forget(DocumentObject* document);  // a document that closed

    std::int32_t rulerUnits() const { return rulerUnits_; }
    void setRulerUnits(std::int32_t units);
    // Sizes and coordinates are taken and given in pixels only.
    void requirePixels() const;

    SharedImage clipboard() const { return clipboard_; }
    void setClipboard(SharedImage image) { clipboard_ = std::move(image); }
    // Frees what the engine keeps for later (the target's numbers: 1 undo, 2 history,
    // 3 clipboard, 4 all). It keeps no undo or history, so only the clipboard has anything to free.
    void purge(std::int32_t target);
    PngEncoder& encoder() { return encoder_; }

    void executeAction(std::int32_t eventId, const automation::Ref<ActionDescriptor>& descriptor,
                       const automation::Value& dialogMode);

private:
    Application() = default;
    friend automation::Ref<Application> make_application();

    std::vector<automation::Ref<DocumentObject>> documents_;  // open documents, oldest first
    DocumentObject* active_ = nullptr;
    std::int32_t rulerUnits_ = 1;
    SharedImage clipboard_;
    PngEncoder encoder_;
    automation::Ref<automation::Collection> played_ = automation::make<automation::Collection>();
};

// An open document. Layers are numbered from the top, 1-based, as callers see them; the core
// keeps them bottom first.
class DocumentObject final : public automation::Object {
public:
    explicit DocumentObject(Document document);
    const automation::TypeInfo& typeInfo() const override;

    Document& document();  // an error once the document is closed
    bool closed() const { return !document_; }

    // Layer identities survive other layers being added and deleted.
    std::uint64_t layerIdAt(int coreIndex) const { return layerIds_[static_cast<std::size_t>(coreIndex)]; }
    int coreIndexOf(std::uint64_t layerId) const;  // an error for a deleted layer
    int coreIndexFromTop(const automation::Value& position);  // 1 = top; 9 when out of range
    void layerAdded(int coreIndex);
    void layerDeleted(int coreIndex);

    void close(const automation::Value& saving);
    void saveAs(const std::string& path, const automation::Value& options);

private:
    std::optional<Document> document_;
    std::vector<std::uint64_t> layerIds_;
    std::uint64_t nextLayerId_ = 1;
};

class ArtLayerObject final : public automation::Object {
public:
    ArtLayerObject(automation::Ref<DocumentObject> document, std::uint64_t layerId)
        : document_(std::move(document)), layerId_(layerId)
    {
    }
    const automation::TypeInfo& typeInfo() const override;
    DocumentObject& owner() const { return *document_; }
    int coreIndex() const { return document_->coreIndexOf(layerId_); }

private:
    automation::Ref<DocumentObject> document_;
    std::uint64_t layerId_;
};

class RGBColorObject final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;
    Rgb rgb() const;

private:
    double red_ = 0, green_ = 0, blue_ = 0;
};

class PNGSaveOptionsObject final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;
    bool edgePadding() const { return edgePadding_; }

private:
    bool interlaced_ = false;
    // Ours, not the outside editor's: transparent pixels take the nearest visible colour
    // instead of white, for textures that are filtered or mip-mapped.
    bool edgePadding_ = false;
};

// Runs a core operation, turning its failure into the automation error a caller expects.
template <typename F>
decltype(auto) engine(F&& operation);

[[noreturn]] void raiseFailure(const Failure& failure);

template <typename F>
decltype(auto) engine(F&& operation)
{
    try {
        return operation();
    } catch (const Failure& failure) {
        raiseFailure(failure);
    }
}

}  // namespace imaging::server
