# The Debian package: `cpack -G DEB` in the build folder makes notebook_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME notebook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Notebook developers <notebook@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simple address book with a Russian interface (Записная книжка)")
# Lines of the long description stay within 80 columns; an empty line parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[A small single-user address book for the desktop: the full name, phone
and age of each entry, a listing of the whole book, a search by age,
first letter of the name or phone, and a chart of the four age groups.

The book is the file NoteBook.dat in the working folder; the menu
launcher keeps it in the home folder. The commands notebook-export and
notebook-import move the book to and from vCard and CSV, the formats of
phones, mail programs and spreadsheets; notebook-find finds entries by
any part of the name or number, for a terminal, a script or a softphone.

Записная книжка: фамилия, имя, отчество, телефон и возраст ваших
знакомых, их список, поиск по возрасту, первой букве фамилии или
телефону и диаграмма распределения по возрастам. Команды
notebook-export и notebook-import переносят книжку в форматы vCard и CSV
и обратно, notebook-find ищет записи по любой части имени или номера.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps adds the libraries the program links (Qt 6 widgets and the C++ run-time);
# the windows are designed for Arial, which the Liberation fonts stand in for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation")
# Qt's Wayland platform, without which a Wayland desktop runs the program through XWayland,
# a font with the pictures that stand in for control characters in a listing, and Qt's own
# texts (file dialogs, context menus) in Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-symbola, qt6-translations-l10n")
# Stripped as Debian strips: also the compiler's notes, which CPack's own stripping keeps.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/packaging/strip.cmake)
include(CPack)
