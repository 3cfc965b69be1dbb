#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourVpn(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
