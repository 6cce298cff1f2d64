/*
 * Builds a dbusmenu tree from a shell::Menu and exports it through a DbusmenuServer at the given
 * object path. The constructor makes one child of the root for each entry, numbering them from 1.
 * Each non-separator item stores a copy of its program id on its GObject and connects its
 * activation signal to on_item_activated, which reads that id back and passes it to chosen_.
 */
#include "status_notifier/sni_menu.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>

namespace platform::status_notifier {
namespace {

using ownership::GObjectPtr;

constexpr const char* item_id_key = "zr-item-id";

}  // namespace

SniMenu::SniMenu(const std::string& object_path, const shell::Menu& menu, Chosen chosen)
    : chosen_(std::move(chosen)),
      server_(GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(object_path.c_str()))) {
    auto root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    // Ids follow menu order, and separators use one too: three entries with a separator second get
    // ids 1, 2 and 3.
    int position = 1;
    for (const shell::MenuItem& entry : menu.items) {
        GObjectPtr<DbusmenuMenuitem> item = make_item(position++, entry);
        dbusmenu_menuitem_child_append(root.get(), item.get());
    }
    dbusmenu_server_set_root(server_.get(), root.get());
}

SniMenu::~SniMenu() = default;

GObjectPtr<DbusmenuMenuitem> SniMenu::make_item(int position, const shell::MenuItem& entry) {
    auto item = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new_with_id(position));
    if (entry.separator) {
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
        return item;
    }
    dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
    dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED,
                                        entry.enabled ? TRUE : FALSE);
    // The copied id belongs to the item and is freed with g_free when the item goes away.
    g_object_set_data_full(G_OBJECT(item.get()), item_id_key, g_strdup(entry.id.c_str()), g_free);
    connections_.push_back(ownership::connect_signal(
        item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, &SniMenu::on_item_activated, this));
    return item;
}

void SniMenu::on_item_activated(DbusmenuMenuitem* item, guint, gpointer user_data) noexcept {
    auto* self = static_cast<SniMenu*>(user_data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    // Separators carry no id, so a null lookup does nothing; an empty chosen_ also does nothing.
    if (id != nullptr && self->chosen_) {
        self->chosen_(id);
    }
}

}  // namespace platform::status_notifier
