/*
 * Paints a fixed masked bitmap whenever its owner-drawn item asks for a whole redraw.
 */
#include "uiplugin/pictures/GStaticPicture.h"

#include "uiplugin/features/GFeature.h"
#include "uiplugin/sheet/GUIResources.h"

GStaticPicture::GStaticPicture(std::unique_ptr<GFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_feature(std::move(feature))
{ }

// Defined here because the header only forward-declares GFeature, and deleting it through
// unique_ptr needs the full type.
GStaticPicture::~GStaticPicture() = default;

int GStaticPicture::handleMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_DRAWITEM) return 0;
    const auto* drawn = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (drawn && drawn->CtlID == itemId(0) && (drawn->itemAction & ODA_DRAWENTIRE))
        GUIResources::drawPicture(
            drawn->hwndItem, kBitmap, kMask, GUIResources::kCentredVertically, GUIResources::kThroughMask);
    return 0;
}
