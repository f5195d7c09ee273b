# The source folders of src/ from the bottom up, and for each the folders its
# files include. A folder names only folders listed before it, so includes
# and links run downwards and never in a cycle. The libraries link exactly
# these (CMakeLists.txt), and the include check (tests/layers) holds every
# #include of src/ to them: an include outside its folder's list, a listed
# folder that nothing includes, or a folder listed above its user fails it.
set(ULK_LAYERS core platform crypt unpack archive extract pack script uitext driver cli ui)
set(ULK_USES_core "")
set(ULK_USES_platform core)
set(ULK_USES_crypt platform)
set(ULK_USES_unpack core)
set(ULK_USES_archive core platform crypt unpack)
set(ULK_USES_extract core platform crypt archive)
set(ULK_USES_pack core platform crypt unpack archive)
set(ULK_USES_script core platform)
set(ULK_USES_uitext core)
set(ULK_USES_driver core platform crypt archive extract script)
set(ULK_USES_cli core platform crypt archive extract pack script driver)
set(ULK_USES_ui core platform script uitext driver)
