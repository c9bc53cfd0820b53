# The boot sector template: assembled from its NASM source and embedded in
# both builds as the initial value of BootTemplate. Included from the top
# level so the generated source is visible to the core targets.
set(TESSARK_TEMPLATE_SOURCE "")
