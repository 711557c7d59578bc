// The application's menu tables (header_array, menu_array, act_array) for
// a test: menu k is headers[k] and menus[k] (and actions[k], when actions
// are given) while the object lives; the tables are null again after it.
#pragma once
#include <utility>
#include <vector>

#include "forms/menu.h"

namespace support {

struct MenuTables {
    std::vector<MenuHeader *> headers;
    std::vector<Menu *> menus;
    std::vector<MenuAction *> actions;

    MenuTables(std::vector<MenuHeader *> h, std::vector<Menu *> m = {},
               std::vector<MenuAction *> a = {})
        : headers(std::move(h)), menus(std::move(m)), actions(std::move(a)) {
        header_array = headers.data();
        menu_array = menus.empty() ? nullptr : menus.data();
        act_array = actions.empty() ? nullptr : actions.data();
    }
    ~MenuTables() {
        header_array = nullptr;
        menu_array = nullptr;
        act_array = nullptr;
    }
    MenuTables(const MenuTables &) = delete;
    MenuTables &operator=(const MenuTables &) = delete;
};

} // namespace support
