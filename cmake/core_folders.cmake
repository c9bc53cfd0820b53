# The core's folders below src: the code both builds, TESSARK.COM and
# tessark, compile. Every build that takes the core's sources lists them from here.
set(TESSARK_CORE_FOLDERS run dialogue console disk bootsector)
