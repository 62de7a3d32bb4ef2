// A library put into a program ahead of its own, as a child's LD_PRELOAD
// would: it only has to be there.
extern "C" __attribute__((visibility("default"))) int carmadelTestHook()
{
    return 1;
}
