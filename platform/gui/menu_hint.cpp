/*
 * Shows a hint at the right of a menu item by rebuilding the item's GTK content, and keeps the
 * text on the native item to be read back.
 */
#include "platform/gui/menu_hint.h"

#include <gtk/gtk.h>
#include <wx/menuitem.h>

namespace plat::gui {

namespace {
constexpr const char* kHintKey = "kivo-menu-hint";
}

void SetMenuItemHint(wxMenuItem* item, const wxString& hint) {
    if (!item || hint.empty()) return;
    GtkWidget* menuItem = item->GetMenuItem();
    if (!menuItem || !GTK_IS_BIN(menuItem)) return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(menuItem));
    // This also makes the change a one-time one: afterwards the item's child is a box, so a
    // further call returns here and the first hint stays.
    if (!label || !GTK_IS_LABEL(label)) return;
    // The label moves into a box with the hint beside it; the mnemonic still reaches the item.
    g_object_ref(label);
    // Removal drops the container's reference, so the one taken above keeps the label alive until
    // the box holds it.
    gtk_container_remove(GTK_CONTAINER(menuItem), label);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    g_object_unref(label);
    const wxScopedCharBuffer text = hint.utf8_str();
    GtkWidget* hintLabel = gtk_label_new(text.data());
    gtk_style_context_add_class(gtk_widget_get_style_context(hintLabel), "accelerator");
    gtk_box_pack_end(GTK_BOX(box), hintLabel, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(menuItem), box);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), menuItem);
    gtk_widget_show_all(box);
    // The item owns this copy of the text and frees it when it goes.
    g_object_set_data_full(G_OBJECT(menuItem), kHintKey, g_strdup(text.data()), g_free);
}

wxString GetMenuItemHint(wxMenuItem* item) {
    GtkWidget* menuItem = item ? item->GetMenuItem() : nullptr;
    if (!menuItem) return {};
    const char* text = static_cast<const char*>(g_object_get_data(G_OBJECT(menuItem), kHintKey));
    return text ? wxString::FromUTF8(text) : wxString();
}

}  // namespace plat::gui
