/* Added to the linker's own script (INSERT): the code of the entry fields, which runs only once a byte is
   edited, is laid out after all the rest of the program's text. The kernel maps a program's text in
   blocks of 64 KiB around each page that runs; mixed in with the code every start runs, this code would
   be resident in every session, one that only looks at a file too. Only functions of the program's own
   namespace are moved: the library templates these files share with the rest stay where the rest runs
   them. The section starts a 64 KiB block of its own (the program is built to be loaded at a multiple of
   64 KiB), so that no block holds both. */
SECTIONS
{
  .text.entry_fields ALIGN(0x10000) :
  {
    *libzarviko_fieldentry.a:*(.text._ZN7zarviko* .text._ZNK7zarviko*)
    *libzarviko_get.a:*(.text._ZN7zarviko* .text._ZNK7zarviko*)
    *libzarviko_editor.a:byte_edit.cpp.o(.text._ZN7zarviko* .text._ZNK7zarviko*)
    *libzarviko_runtime.a:c_locale_numbers.cpp.o(.text._ZN7zarviko* .text._ZNK7zarviko*)
    *libzarviko_runtime.a:nation_messages.cpp.o(.text._ZN7zarviko* .text._ZNK7zarviko*)
    *libzarviko_extension.a:mouse_services.cpp.o(.text._ZN7zarviko* .text._ZNK7zarviko*)
  }
}
INSERT AFTER .text;

/* Then, in a block of its own, the code that runs only when something is thrown (the unwinder, the C++
   run-time's exception handling and its exceptions, where they are linked in) and the parts the compiler
   split off every function as unlikely to run, or that are marked cold (error paths): the end of the
   program runs them, the start does not. */
SECTIONS
{
  .text.thrown ALIGN(0x10000) :
  {
    *libgcc_eh.a:*(.text .text._* .text.unlikely.*)
    *libstdc++.a:eh_*.o(.text .text._* .text.unlikely.*)
    *libstdc++.a:*class_type_info.o(.text .text._* .text.unlikely.*)
    *libstdc++.a:*type_info.o(.text .text._* .text.unlikely.*)
    *libstdc++.a:*stdexcept.o(.text .text._* .text.unlikely.*)
    *libstdc++.a:functexcept.o(.text .text._* .text.unlikely.*)
    *libstdc++.a:snprintf_lite.o(.text .text._* .text.unlikely.*)
    *libstdc++.a:vterminate.o(.text .text._* .text.unlikely.*)
    *libzarviko_*.a:*(.text.unlikely.*)
    *main.cpp.o(.text.unlikely.*)
  }
}
INSERT AFTER .text.entry_fields;

/* The read-only data every session reads is laid out last in its segment, in a block of its own: the
   unwinding tables, which only a throw reads, fill the block before it. */
SECTIONS
{
  .rodata.session ALIGN(0x10000) :
  {
    *(.rodata .rodata.* .gnu.linkonce.r.*)
  }
}
INSERT AFTER .gcc_except_table;
