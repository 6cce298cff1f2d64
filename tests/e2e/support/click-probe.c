/* A GTK 3 window filled by one button, titled by its argument, for the toolkit's self-tests:
 * it prints "press X Y" for every button press that reaches the button and "clicked" for
 * every completed click, so a test sees what GTK programs (the player) receive. */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    (void)widget;
    (void)data;
    printf("press %d %d\n", (int)event->x, (int)event->y);
    fflush(stdout);
    return FALSE;
}

static void on_clicked(GtkButton* button, gpointer data) {
    (void)button;
    (void)data;
    printf("clicked\n");
    fflush(stdout);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "zr-click-probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    GtkWidget* button = gtk_button_new_with_label("probe");
    g_signal_connect(button, "button-press-event", G_CALLBACK(on_press), NULL);
    g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_container_add(GTK_CONTAINER(window), button);
    gtk_widget_show_all(window);
    printf("ready\n");
    fflush(stdout);
    gtk_main();
    return 0;
}
