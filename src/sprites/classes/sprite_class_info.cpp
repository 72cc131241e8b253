/*
 * Answers kind tests by walking a class node chain upward and comparing each recorded class name
 * exactly.
 */
#include "sprites/classes/sprite_class_info.h"

#include "platform/text/str.h"

int SpriteClass_IsKindOf(const SpriteClassNode* node, const char* className) {
    if (!className) return 0;
    for (; node; node = node->parent) {
        if (node->info && node->info->className && Str_Cmp(node->info->className, className) == 0)
            return 1;
    }
    return 0;
}
